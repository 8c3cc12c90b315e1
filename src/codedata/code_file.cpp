#include "codedata/code_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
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

namespace {

// Bytes read from a code file at a time: the file's text is never held whole.
constexpr size_t kReadPieceBytes = 64 * 1024;

// Feeds the file a piece at a time through the line splitter to `onLine`
// (which returns false to stop reading). Returns a ReadStatus; ReadOk also
// when onLine stopped the reading.
template <class OnLine>
int readLines(int fd, OnLine&& onLine) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ReadCannotOpen;
    if (uint64_t(st.st_size) > kMaxCodeFileBytes) return ReadTooLarge;
    std::unique_ptr<char[]> buffer(new char[kReadPieceBytes]);
    LineSplitter lines;
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kReadPieceBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadCannotOpen;
        if (n == 0) break;
        total += uint64_t(n);
        if (total > kMaxCodeFileBytes) return ReadTooLarge;  // grew while being read
        if (!lines.feed(std::string_view(buffer.get(), size_t(n)), onLine)) return ReadOk;
    }
    lines.finish(onLine);
    return ReadOk;
}

// Reads the open file with one of the readers: Reader is IntelHexReader or
// SRecordReader, with its line and finish functions.
template <class Reader, class ReadLine, class Finish>
bool readRecords(int fd, CodeImage& image, ReadError* error, ReadLine readLine, Finish finish) {
    ReadError why;
    bool refused = false;
    int status = ReadOk;
    try {
        Reader reader;
        status = readLines(fd, [&](const TextLine& line) {
            const int result = readLine(reader, line, &why);
            refused = result < 0;
            return result == 0;
        });
        if (status == ReadOk && !refused) {
            const bool finished = finish(reader, image, &why) == 0;
            if (!finished) clearImage(image);
            if (error) *error = why;
            return finished;
        }
    } catch (const std::bad_alloc&) {
        status = ReadOutOfMemory;
    }
    clearImage(image);
    if (error) *error = refused ? why : ReadError{status, 0, 0, 0};
    return false;
}

}  // namespace

bool readCodeFile(CodeImage& image, const std::string& path, ReadError* error) {
    clearImage(image);
    if (error) *error = ReadError{};
    // Opened without blocking: a FIFO named as the code file is refused at
    // once (with the reason in fileProblem()) instead of waiting for a writer.
    const int fd = openRegularFile(path);
    if (fd < 0) return fail(image, error, ReadCannotOpen);
    const bool read =
        isSRecordExtension(fileExtension(path))
            ? readRecords<SRecordReader>(fd, image, error, readSRecordLine, finishSRecords)
            : readRecords<IntelHexReader>(fd, image, error, readIntelHexLine, finishIntelHex);
    ::close(fd);
    if (!read) return false;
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
        // From pointers, so the copy is one memcpy rather than a loop over chars.
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        block.bytes.assign(data, data + bytes.size());
        image.blocks.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        return fail(image, error, ReadOutOfMemory);
    }
    updateTotal(image);
    return true;
}

}  // namespace bx::codedata
