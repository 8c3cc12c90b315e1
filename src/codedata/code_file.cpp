#include "codedata/code_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "codedata/intel_hex_reader.h"
#include "codedata/srecord_reader.h"
#include "platform/atomic_file.h"

namespace bx::codedata {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool fail(CodeImage& image, ReadError* error, int status) {
    clearImage(image);
    if (error) *error = ReadError{status, 0, 0, 0};
    return false;
}

// Reads a whole file of at most maxBytes. The text is given room for the
// whole file first, so that reading a large file touches its memory once.
int readWhole(const std::string& path, std::string& out, size_t maxBytes) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(std::min<size_t>(size_t(st.st_size), maxBytes));
    return readFile(path, out, maxBytes);
}

int readStatusOf(int fileStatus) {
    switch (fileStatus) {
        case FileTooLarge:
            return ReadTooLarge;
        default:
            return ReadCannotOpen;
    }
}

}  // namespace

std::string_view fileExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool isSRecordExtension(std::string_view extension) {
    return equalsNoCase(extension, "s19") || equalsNoCase(extension, "mot");
}

bool isRawBinaryExtension(std::string_view extension) {
    return equalsNoCase(extension, "bin");
}

bool readCodeFile(CodeImage& image, const std::string& path, ReadError* error) {
    clearImage(image);
    if (error) *error = ReadError{};
    std::string text;
    try {
        const int status = readWhole(path, text, kMaxCodeFileBytes);
        if (status != FileOk) return fail(image, error, readStatusOf(status));
    } catch (const std::bad_alloc&) {
        return fail(image, error, ReadOutOfMemory);
    }
    const int result = isSRecordExtension(fileExtension(path)) ? parseSRecords(image, text, error)
                                                               : parseIntelHex(image, text, error);
    if (result != 0) {
        clearImage(image);
        return false;
    }
    updateTotal(image);
    image.sourceName = path;
    return true;
}

bool loadRawBinary(CodeImage& image, const std::string& path, uint32_t start, ReadError* error) {
    clearImage(image);
    if (error) *error = ReadError{};
    std::string bytes;
    try {
        const int status = readWhole(path, bytes, kMaxBlockBytes);
        if (status == FileTooLarge) return fail(image, error, ReadBlockTooLarge);
        if (status != FileOk) return fail(image, error, ReadCannotOpen);
        if (bytes.empty()) return true;
        if (uint64_t(start) + bytes.size() > 0x100000000ull)
            return fail(image, error, ReadPastAddressSpace);
        DataBlock block;
        block.start = start;
        block.bytes.assign(bytes.begin(), bytes.end());
        image.blocks.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        return fail(image, error, ReadOutOfMemory);
    }
    updateTotal(image);
    return true;
}

}  // namespace bx::codedata
