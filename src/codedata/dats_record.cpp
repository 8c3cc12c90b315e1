/*
 * Turns a DatsRecord into bx.dats bytes and back, and saves or loads it through the sealed-file
 * layer. encodeDats writes the fixed 24-byte head and appends the parameter block. decodeDats
 * checks the head and fills the limit fields, then accepts the block only when its length fields
 * agree and findParamSections finds its sections. loadDats maps the sealed read result to a
 * DatsResult and moves an unusable file aside, so the next save does not overwrite it.
 */
#include "codedata/dats_record.h"

#include <cstdio>
#include <cstring>

#include "codedata/download_project.h"
#include "link/frames.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "seal/sealed_file.h"

namespace bx::codedata {

namespace {

using link::get32;
using link::put32;

constexpr size_t kLengthOffset = 0;
constexpr size_t kHeaderLengthOffset = 4;
constexpr size_t kMagicOffset = 8;
constexpr size_t kCheckedOffset = 12;
constexpr size_t kLimitOffset = 16;
constexpr size_t kComplementOffset = 20;

// The block: L + 4 bytes, and its sections where a parameter block has them.
bool soundBlock(const std::vector<uint8_t>& block) {
    // Both must hold: the first u32 L plus 4 equals the block size exactly (L = 96 for a 100-byte
    // block), and the sections fit.
    return block.size() >= 4 && uint64_t(get32(block.data())) + 4 == block.size() &&
           findParamSections(block, nullptr) == ProjectOk;
}

}  // namespace

DatsRecord makeDatsRecord(bool limitChecked, std::string_view limitText,
                          std::vector<uint8_t> paramBlock) {
    DatsRecord record;
    record.limitChecked = limitChecked;
    record.limit = parseDecimalSkipping(limitText);
    record.paramBlock = std::move(paramBlock);
    return record;
}

std::vector<uint8_t> encodeDats(const DatsRecord& record) {
    const size_t length = kDatsBaseLength + record.paramBlock.size();
    // The 0xFF fill never shows: the six u32 fields cover bytes 0-23 and the block copy covers the
    // rest, so a 100-byte block gives a 124-byte record.
    std::vector<uint8_t> out(length, 0xFF);
    put32(&out[kLengthOffset], uint32_t(length));
    put32(&out[kHeaderLengthOffset], kDatsHeaderLength);
    put32(&out[kMagicOffset], kDatsMagic);
    put32(&out[kCheckedOffset], record.limitChecked ? 1 : 0);
    put32(&out[kLimitOffset], record.limit);
    put32(&out[kComplementOffset], ~kDatsMagic);
    if (!record.paramBlock.empty())
        std::memcpy(out.data() + kDatsBaseLength, record.paramBlock.data(),
                    record.paramBlock.size());
    return out;
}

int decodeDats(const uint8_t* content, size_t length, DatsRecord* record) {
    *record = DatsRecord{};
    if (length < kDatsBaseLength) return DatsDamaged;
    // Only the complement relation between the two words is tested, not the magic value itself.
    if (get32(content + kMagicOffset) != ~get32(content + kComplementOffset)) return DatsDamaged;
    // The limit fields are filled before the block checks, so a DatsBadBlock result still carries
    // them.
    record->limitChecked = get32(content + kCheckedOffset) == 1;
    record->limit = get32(content + kLimitOffset);

    const uint32_t recordLength = get32(content + kLengthOffset);
    if (recordLength <= kDatsBaseLength) return DatsOk;  // saved without a parameter block
    if (recordLength > length || recordLength < kDatsBaseLength + 4) return DatsBadBlock;
    const uint32_t bodyLength = get32(content + kDatsBaseLength);
    // recordLength must be 28 + L: L = 96 gives 124, and 124 - 20 equals 96 + 8. The 64-bit sums
    // keep a huge L from wrapping. Bytes past recordLength are ignored.
    if (uint64_t(recordLength) - kDatsHeaderLength != uint64_t(bodyLength) + 8) return DatsBadBlock;
    std::vector<uint8_t> block(content + kDatsBaseLength, content + recordLength);
    if (!soundBlock(block)) return DatsBadBlock;
    record->paramBlock = std::move(block);
    return DatsOk;
}

std::string datsPath() {
    return dataPath(kDatsFileName);
}

int saveDats(const DatsRecord& record, const std::string& path) {
    const std::vector<uint8_t> content = encodeDats(record);
    return seal::writeSealedFile(content.data(), content.size(), path, true) == seal::SealedOk
               ? DatsOk
               : DatsWriteFailed;
}

int loadDats(DatsRecord* record, const std::string& path) {
    *record = DatsRecord{};
    std::vector<uint8_t> content;
    int code;
    switch (seal::readSealedFile(path, true, content)) {
        case seal::SealedOk:
            code = decodeDats(content.data(), content.size(), record);
            break;
        case seal::SealedMissing:
            return DatsMissing;
        case seal::SealedReadFailed:
            return DatsReadFailed;
        default:
            code = DatsDamaged;
            break;  // wrong sum, or far too large for a bx.dats
    }
    // The rename result is not checked; the returned code is the same either way.
    if (code == DatsDamaged || code == DatsBadBlock)
        std::rename(path.c_str(), (path + kDamagedSuffix).c_str());
    return code;
}

}  // namespace bx::codedata
