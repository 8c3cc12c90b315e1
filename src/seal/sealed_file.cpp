/*
 * Converts content to and from the sealed form and stores it on disk. Writes seal the bytes, then
 * replace the file atomically. Reads load at most kSealedMaxFile bytes, sort failures into result
 * codes and then unseal. The sum covers the reduced bytes, so unsealBytes checks it before
 * restoring anything.
 */
#include "seal/sealed_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace bx::seal {

std::vector<uint8_t> sealBytes(const uint8_t* content, size_t length) {
    std::vector<uint8_t> file(length + kSealSumLength);
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        file[i] = uint8_t(content[i] - kSealOffset);
        sum += file[i];
    }
    // The sum is stored big-endian and wraps modulo 2^32. For example, content 60 61 reduces to 02
    // 03, whose sum of 5 is stored as 00 00 00 05.
    for (size_t i = 0; i < kSealSumLength; ++i) file[length + i] = uint8_t(sum >> (24 - 8 * i));
    return file;
}

int unsealBytes(const uint8_t* file, size_t length, std::vector<uint8_t>& content) {
    content.clear();
    if (length < kSealSumLength) return SealedBadSum;
    size_t n = length - kSealSumLength;
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += file[i];
    uint32_t stored = 0;
    for (size_t i = 0; i < kSealSumLength; ++i) stored = stored << 8 | file[n + i];
    // content is filled only after the sum matches, so a failed check leaves it empty.
    if (stored != sum) return SealedBadSum;
    content.resize(n);
    for (size_t i = 0; i < n; ++i) content[i] = uint8_t(file[i] + kSealOffset);
    return SealedOk;
}

std::string sealedFilePath(const std::string& name, bool isFullPath) {
    return isFullPath ? name : dataPath(name);
}

int writeSealedFile(const uint8_t* content, size_t length, const std::string& name,
                    bool isFullPath) {
    std::vector<uint8_t> file = sealBytes(content, length);
    std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
    return writeFileAtomic(sealedFilePath(name, isFullPath), bytes) == FileOk ? SealedOk
                                                                              : SealedWriteFailed;
}

int readSealedFile(const std::string& name, bool isFullPath, std::vector<uint8_t>& content) {
    content.clear();
    const std::string path = sealedFilePath(name, isFullPath);
    std::string file;
    int code = readFile(path, file, kSealedMaxFile);
    if (code == FileTooLarge) return SealedTooLarge;
    if (code != FileOk) {
        struct stat st;
        // The result is SealedMissing only when stat confirms the path is absent; any other read
        // failure, including an existing but unreadable file, is SealedReadFailed.
        return ::stat(path.c_str(), &st) != 0 && errno == ENOENT ? SealedMissing : SealedReadFailed;
    }
    return unsealBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size(), content);
}

}  // namespace bx::seal
