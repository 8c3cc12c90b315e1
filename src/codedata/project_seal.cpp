/*
 * Seals a download project for one programmer and undoes the sealing on the receiving side.
 * sealProject fills the header's sum, length, kind, key and timestamp fields and adds a repeating
 * 8-byte key to every payload byte. It then enciphers the header under a key derived from the
 * programmer identity. openProject reverses these steps on a copy and compares the payload sum.
 * parseProject takes an opened project apart and checks that its sections, directory and block
 * list fit together and within its length.
 */
#include "codedata/project_seal.h"

#include <cstring>

#include "link/frames.h"
#include "seal/block_cipher.h"
#include "seal/link_keys.h"

namespace bx::codedata {

namespace {

using link::get16;
using link::get32;
using link::put32;

// Offsets of the header fields sealProject fills: 4 bytes each, except the 8-byte key.
constexpr size_t kPayloadSumOffset = 0;
constexpr size_t kPayloadLengthOffset = 4;
constexpr size_t kKindOffset = 12;
constexpr size_t kKeyOffset = 16;
constexpr size_t kTimestampOffset = 24;

// Gregorian rule: 2000 is a leap year, 2100 is not.
bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

uint32_t payloadSumOf(const uint8_t* p, size_t length) {
    uint32_t sum = 0;
    // Only bytes after the header count; the sum wraps at 32 bits.
    for (size_t i = kProjectHeader; i < length; ++i) sum += p[i];
    return sum;
}

bool lengthFits(size_t length) {
    // Requires a whole header, and a payload short enough for the 32-bit length field.
    return length >= kProjectHeader && length - kProjectHeader <= UINT32_MAX;
}

}  // namespace

uint32_t secondsSince2015(const LocalTime& t) {
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.year < 2015) return 0;
    uint32_t days = 0;
    for (int y = 2015; y < t.year; ++y) days += isLeapYear(y) ? 366 : 365;
    // 2016-03-01 00:00:00 gives 365 days for 2015 and 31 + 29 for January and February: 425 days,
    // 36,720,000 seconds.
    for (int m = 1; m < t.month && m <= 12; ++m)
        days += uint32_t(kMonthDays[m - 1] + (m == 2 && isLeapYear(t.year) ? 1 : 0));
    days += uint32_t(t.day - 1);
    return days * 86400u + uint32_t(t.hour * 3600 + t.minute * 60 + t.second);
}

void makePayloadKey(uint32_t startTick, uint32_t nowTick, uint8_t key[8]) {
    uint8_t seed[8];
    put32(seed, startTick);
    put32(seed + 4, nowTick);
    // The product keeps its low 8 bits: seed byte 0x05 with low tick byte 0x10 gives 6 * 16 =
    // 0x60.
    for (int i = 0; i < 8; ++i) key[i] = uint8_t((seed[i] + 1) * (nowTick & 0xFF));
}

int sealProject(const uint8_t id[8], std::vector<uint8_t>& project, uint32_t startTick,
                uint32_t nowTick, uint32_t timestamp) {
    if (!lengthFits(project.size())) return ProjectTooShort;
    uint8_t* p = project.data();
    const size_t length = project.size();
    uint8_t key[8];
    makePayloadKey(startTick, nowTick, key);
    // The sum is of the plain payload, taken before scrambling, so openProject can compare it
    // after unscrambling.
    put32(p + kPayloadSumOffset, payloadSumOf(p, length));
    put32(p + kPayloadLengthOffset, uint32_t(length - kProjectHeader));
    put32(p + kKindOffset, kProjectKind);
    std::memcpy(p + kKeyOffset, key, 8);
    put32(p + kTimestampOffset, timestamp);
    // Byte i gets key byte (i - header) mod 8 added, wrapping at 256; openProject subtracts the
    // same key, read from the deciphered header.
    for (size_t i = kProjectHeader; i < length; ++i)
        p[i] = uint8_t(p[i] + key[(i - kProjectHeader) % 8]);
    const seal::LinkKeys keys = seal::deriveLinkKeys(id);
    // Enciphering comes after every header field is written.
    seal::BlockCipher(keys.k2, 8).cipherBuffer(p, p, kProjectHeader, seal::Encrypt);
    return ProjectOk;
}

int sealProject(const uint8_t id[8], std::vector<uint8_t>& project, uint32_t startTick) {
    return sealProject(id, project, startTick, uint32_t(steadyTickMs()),
                       secondsSince2015(localTimeNow()));
}

int openProject(const uint8_t id[8], const uint8_t* project, size_t length,
                std::vector<uint8_t>* opened) {
    // Cleared first, so ProjectTooShort leaves the output empty.
    opened->clear();
    if (!lengthFits(length)) return ProjectTooShort;
    opened->assign(project, project + length);
    uint8_t* p = opened->data();
    const seal::LinkKeys keys = seal::deriveLinkKeys(id);
    seal::BlockCipher(keys.k2, 8).cipherBuffer(p, p, kProjectHeader, seal::Decrypt);
    const uint8_t* key = p + kKeyOffset;
    for (size_t i = kProjectHeader; i < length; ++i)
        p[i] = uint8_t(p[i] - key[(i - kProjectHeader) % 8]);
    return get32(p + kPayloadSumOffset) == payloadSumOf(p, length) ? ProjectOk : ProjectBadSum;
}

bool checkProject(const uint8_t id[8], const uint8_t* project, size_t length) {
    std::vector<uint8_t> opened;
    return openProject(id, project, length, &opened) == ProjectOk;
}

int parseProject(const uint8_t* p, size_t length, ProjectContents* out) {
    // The header plus the 2-byte directory length after it.
    if (length < kProjectHeader + 2) return ProjectTooShort;
    ProjectContents c;
    c.payloadSum = get32(p + kPayloadSumOffset);
    c.payloadLength = get32(p + kPayloadLengthOffset);
    c.projectKind = get32(p + kKindOffset);
    std::memcpy(c.payloadKey, p + kKeyOffset, 8);
    c.timestamp = get32(p + kTimestampOffset);
    c.fileCount = p[kFileCountOffset];
    const char* names = reinterpret_cast<const char*>(p + kFileNamesOffset);
    // The names field may lack a terminator, so strnlen stops at its size. Names are split at CR,
    // and a trailing CR adds no empty name.
    const size_t namesLength = strnlen(names, kFileNamesField);
    for (size_t at = 0; at < namesLength;) {
        size_t end = at;
        while (end < namesLength && names[end] != '\r') ++end;
        c.fileNames.emplace_back(names + at, end - at);
        at = end + 1;
    }

    c.directoryLength = uint16_t(p[kProjectHeader] << 8 | p[kProjectHeader + 1]);
    const size_t directoryEnd = kProjectHeader + size_t(c.directoryLength);
    if (directoryEnd > length) return ProjectBadLayout;
    c.optionsOffset = kProjectHeader + 2;
    if (c.optionsOffset + 2 > directoryEnd) return ProjectBadLayout;
    c.optionsLength = get16(p + c.optionsOffset);
    // Each section starts with its own 16-bit length, which counts itself, so the chip section
    // begins optionsLength bytes after the options section.
    c.chipOffset = c.optionsOffset + c.optionsLength;
    if (c.optionsLength < kMinOptionsSection || c.chipOffset + 2 > directoryEnd)
        return ProjectBadLayout;
    c.chipLength = get16(p + c.chipOffset);
    const size_t directory = c.chipOffset + c.chipLength;
    if (c.chipLength < kMinChipSection || directory + 12 > directoryEnd) return ProjectBadLayout;
    c.limit = get32(p + kProjectLimitOffset);

    const uint16_t directorySize = get16(p + directory);
    c.checksum = get16(p + directory + 2);
    c.total = get32(p + directory + 4);
    const uint32_t count = get32(p + directory + 8);
    // The directory holds size, checksum, total and count in 12 bytes, then 8 per block, and must
    // end exactly at directoryEnd: 3 blocks give 36.
    if (directorySize != directoryEnd - directory || uint64_t(count) * 8 + 12 != directorySize)
        return ProjectBadLayout;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = p + directory + 12 + 8 * i;
        c.blocks.push_back({get32(entry), get32(entry + 4)});
        sum += c.blocks.back().length;
    }
    c.imageOffset = directoryEnd;
    // Image bytes follow the directory and must add up to total; whatever remains after them is
    // the loader.
    if (sum != c.total || c.imageOffset + c.total > length) return ProjectBadLayout;
    c.loaderOffset = c.imageOffset + c.total;
    c.loaderLength = length - c.loaderOffset;
    if (c.loaderLength % kLoaderAlign != 0) return ProjectBadLayout;
    // A null out only validates; *out is written only after every check has passed.
    if (out) *out = std::move(c);
    return ProjectOk;
}

}  // namespace bx::codedata
