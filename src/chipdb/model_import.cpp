/*
 * Turns the text of .prm and .pr5 device parameter files into chip records. Both parsers
 * upper-case the text first. readHead then finds the device name, matches it to a family-table
 * entry and reads the total block count. Each parser reads its block layout from the lines that
 * follow, builds the flash regions, sets the geometry through setGeometry and hands the fields to
 * makeChipRecord through build. Failures return null through Failure, and importFile reads and
 * decodes a file before passing its text to one of the parsers.
 */
#include "chipdb/model_import.h"

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace bx::chipdb {

namespace {

constexpr size_t npos = std::string_view::npos;
// Longest block-count text accepted after "BLKNUM=", in characters.
constexpr size_t kNumberTextMax = 99;
// 2^32, the first address past the 32-bit range; every computed region end is checked against it.
constexpr uint64_t kAddressSpace = uint64_t(1) << 32;

// Lets a parser fail in one statement: it stores the reason only when a reason pointer was given,
// and yields the null record.
struct Failure {
    std::string* reason;
    std::unique_ptr<ChipRecord> operator()(std::string why) const {
        if (reason) *reason = std::move(why);
        return nullptr;
    }
};

// Position of the first CR or LF at or after from, or the text length when no line break follows.
size_t lineEnd(std::string_view t, size_t from) {
    const size_t at = t.find_first_of("\r\n", from);
    return at == npos ? t.size() : at;
}

// Skips one CR and then one LF, so CR LF, a lone CR and a lone LF each end a line exactly once. A
// blank line after it is not skipped.
size_t nextLine(std::string_view t, size_t from) {
    size_t at = lineEnd(t, from);
    if (at < t.size() && t[at] == '\r') ++at;
    if (at < t.size() && t[at] == '\n') ++at;
    return at;
}

// Decimal digits of a text (others skipped): false without any digit.
bool decimalOf(std::string_view text, uint64_t* value) {
    uint64_t v = 0;
    int digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        v = v * 10 + uint64_t(c - '0');
        // The value is checked after every digit, so more than 32 bits fails at once. Non-digits
        // are skipped, so "12x3" reads as 123.
        if (v > 0xFFFFFFFFu) return false;
        ++digits;
    }
    *value = v;
    return digits > 0;
}

// A hexadecimal address (other characters, such as a "0x" prefix's x,
// skipped): false without a digit or when the value needs more than 32 bits.
bool hexOf(std::string_view text, uint32_t* value) {
    uint64_t v = 0;
    int digits = 0;
    for (char c : text) {
        const int d = hexDigitValue(c);
        // Characters that hexDigitValue rejects are skipped, so "0X3FF" reads as 0x3FF because X
        // is not a hex digit.
        if (d < 0) continue;
        v = v << 4 | uint64_t(d);
        if (v > 0xFFFFFFFFu) return false;
        ++digits;
    }
    *value = uint32_t(v);
    return digits > 0;
}

// What both file kinds start with: the device name, its family and the
// total block count. *at receives the end of the "BLKNUM=" line.
bool readHead(std::string_view t, const FamilyTable& table, ChipFields* f, uint64_t* blocks,
              size_t* at, std::string* why) {
    const size_t name = t.find("FNAME=");
    // The comma expression stores the reason and returns false in one statement.
    if (name == npos) return *why = "no \"FNAME=\"", false;
    const size_t nameStart = name + 6;
    // The name runs to the first blank or line end. The caller upper-cased the text, so the stored
    // model name is upper case too.
    size_t nameEnd = t.find_first_of(" \t\r\n", nameStart);
    if (nameEnd == npos) nameEnd = t.size();
    const std::string_view model = t.substr(nameStart, nameEnd - nameStart);
    if (model.empty() || model.size() > kImportNameMax)
        return *why = "the device name after \"FNAME=\" is empty or too long", false;

    const FamilyEntry* entry = nullptr;
    // The first entry whose key occurs in the name wins, so table order decides between
    // overlapping keys. The name is already upper case, so a key holding lower-case letters never
    // matches.
    for (const FamilyEntry& e : table.entries) {
        if (!e.importKey.empty() && model.find(e.importKey) != npos) {
            entry = &e;
            break;
        }
    }
    if (!entry)
        return *why = "no family-table import key occurs in the device name " + std::string(model),
               false;
    f->modelName = model;
    f->seriesName = entry->seriesName;
    f->subseriesName = entry->subseriesName;
    f->typeId = entry->typeId;
    // The series id keeps the bits above the low five: type id 67 (0x43) gives 0x40.
    f->seriesId = entry->typeId & 0xFFE0;
    f->portDef = entry->defaultPortDef;

    // Searched from the start of the text, not from after the device name.
    const size_t count = t.find("BLKNUM=");
    if (count == npos) return *why = "no \"BLKNUM=\"", false;
    const size_t countStart = count + 7;
    const size_t countEnd = lineEnd(t, countStart);
    // The count is limited to 1 to 65535, so it fits a 16-bit block count in setGeometry, and the
    // products of count and block size below stay inside 64 bits.
    if (countEnd - countStart > kNumberTextMax ||
        !decimalOf(t.substr(countStart, countEnd - countStart), blocks) || *blocks == 0 ||
        *blocks > 0xFFFF)
        return *why = "the block count after \"BLKNUM=\" is missing or not 1 to 65535", false;
    *at = countEnd;
    return true;
}

// The geometry fields the family's record carries, from one block size.
void setGeometry(ChipFields* f, uint64_t count, uint32_t size) {
    // The fields set depend on geometryKind of the series id. A FlashBlocks family stores only the
    // count, capped at 255.
    switch (geometryKind(f->seriesId)) {
        case GeometryKind::Blocks:
            f->geometry.blockCount = uint16_t(count);
            f->geometry.blockSize = size;
            break;
        case GeometryKind::Sectors:
            f->geometry.sectorCount = uint32_t(count);
            f->geometry.sectorSize = size;
            break;
        case GeometryKind::FlashBlocks:
            f->geometry.flashBlockCount = uint8_t(count > 0xFF ? 0xFF : count);
            break;
        case GeometryKind::None:
            break;
    }
}

std::unique_ptr<ChipRecord> build(const ChipFields& f, std::string* reason) {
    std::string why;
    auto record = makeChipRecord(f, &why);
    if (!record && reason) *reason = "the record does not fit: " + why;
    return record;
}

std::unique_ptr<ChipRecord> importFile(
    const std::string& path, const FamilyTable& table, std::string* reason,
    std::unique_ptr<ChipRecord> (*parse)(std::string_view, const FamilyTable&, std::string*)) {
    std::string bytes;
    // Passes a bound of 16 MiB (1 << 24) to readFile, and converts the bytes with decodeTextFile
    // before the parser runs.
    if (readFile(path, bytes, size_t(1) << 24) != FileOk) {
        if (reason) *reason = "cannot read " + path;
        return nullptr;
    }
    return parse(decodeTextFile(bytes), table, reason);
}

}  // namespace

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::unique_ptr<ChipRecord> parsePrmText(std::string_view text, const FamilyTable& table,
                                         std::string* reason) {
    const Failure fail{reason};
    const std::string upper = upperAscii(text);
    const std::string_view t = upper;
    ChipFields f;
    uint64_t count = 0;
    size_t at = 0;
    std::string why;
    if (!readHead(t, table, &f, &count, &at, &why)) return fail(why);

    // The block table: the first "0" from the next line on, then after the
    // first space the end address of block 0.
    const size_t zero = t.find('0', nextLine(t, at));
    const size_t space = zero == npos ? npos : t.find(' ', zero);
    if (space == npos) return fail("no block line (\"0\", a space and an address) after BLKNUM");
    uint32_t last = 0;
    const size_t end = lineEnd(t, space);
    // 0xFFFFFFFF is refused so that size, last + 1, still fits 32 bits when it is handed to
    // setGeometry.
    if (!hexOf(t.substr(space, end - space), &last) || last == 0xFFFFFFFF)
        return fail("the end address of block 0 is not a hexadecimal address");
    const uint64_t size = uint64_t(last) + 1;
    // Example: end address 0x3FF gives size 0x400. 64 blocks give 0x10000 bytes, which is within
    // 2^32, and the flash region ends at 0xFFFF.
    if (size * count > kAddressSpace) return fail("the blocks run past 4 GiB");

    f.regions = {{RegionCodeFlash, 0, uint32_t(size * count - 1)}};
    setGeometry(&f, count, uint32_t(size));
    return build(f, reason);
}

std::unique_ptr<ChipRecord> parsePr5Text(std::string_view text, const FamilyTable& table,
                                         std::string* reason) {
    const Failure fail{reason};
    const std::string upper = upperAscii(text);
    const std::string_view t = upper;
    ChipFields f;
    uint64_t total = 0;
    size_t at = 0;
    std::string why;
    if (!readHead(t, table, &f, &total, &at, &why)) return fail(why);

    // First group: after "BLK=" the first "0", the first space after it, the
    // next "0": there the end address of the group's first block, then its
    // block count up to the line end.
    const size_t group1 = t.find("BLK=");
    if (group1 == npos) return fail("no block group \"BLK=\"");
    const size_t line1End = lineEnd(t, group1);
    size_t p = t.find('0', group1 + 4);
    p = p == npos ? npos : t.find(' ', p);
    p = p == npos ? npos : t.find('0', p);
    // Each of the three finds must land within the first group's line, otherwise the group counts
    // as incomplete.
    if (p == npos || p >= line1End) return fail("the first block group is incomplete");
    size_t tokenEnd = t.find_first_of(" \t", p);
    if (tokenEnd == npos || tokenEnd > line1End) tokenEnd = line1End;
    uint32_t e1 = 0;
    uint64_t c1 = 0;
    if (!hexOf(t.substr(p, tokenEnd - p), &e1) || e1 == 0xFFFFFFFF ||
        !decimalOf(t.substr(tokenEnd, line1End - tokenEnd), &c1) || c1 == 0 || c1 > 0xFFFF)
        return fail("the first block group has no end address or block count");
    const uint64_t size = uint64_t(e1) + 1;
    if (size * c1 > kAddressSpace) return fail("the first block group runs past 4 GiB");
    f.regions = {{RegionCodeFlash, 0, uint32_t(size * c1 - 1)}};

    // A second group is read only when the first group holds fewer blocks than BLKNUM. Otherwise
    // any later "BLK=" line is ignored.
    if (c1 < total) {
        // Second group (data flash): skip the group number and the start
        // address; then the end address of its first block and its count.
        const size_t group2 = t.find("BLK=", line1End);
        if (group2 == npos)
            return fail(
                "the blocks of the first group are fewer than BLKNUM and no second group follows");
        const size_t line2End = lineEnd(t, group2);
        const std::string_view line = t.substr(group2, line2End - group2);
        // Four steps: to the blank after the group number, to the start address, to the blank
        // after it, and to the end address of the group's first block.
        size_t q = line.find_first_of(" \t");
        q = q == npos ? npos : line.find_first_not_of(" \t", q);
        q = q == npos ? npos : line.find_first_of(" \t", q);
        q = q == npos ? npos : line.find_first_not_of(" \t", q);
        if (q == npos) return fail("the second block group is incomplete");
        size_t e2End = line.find_first_of(" \t", q);
        if (e2End == npos) e2End = line.size();
        uint32_t e2 = 0;
        uint64_t c2 = 0;
        if (!hexOf(line.substr(q, e2End - q), &e2) || !decimalOf(line.substr(e2End), &c2) ||
            c2 == 0)
            return fail("the second block group has no end address or block count");
        // The block size comes from the first group. Example: e2 = 0xF13FF, size 0x400 and 4
        // blocks give start 0xF1000 and end 0xF13FF + 3 * 0x400 = 0xF1FFF.
        const int64_t start = int64_t(e2) - int64_t(size) + 1;
        const uint64_t end = uint64_t(e2) + (c2 - 1) * size;
        if (start < 0 || end >= kAddressSpace)
            return fail("the second block group lies outside the 32-bit address space");
        f.regions.push_back({RegionDataFlash, uint32_t(start), uint32_t(end)});
    }
    // The geometry describes the first group only, with its block count c1 and its block size, not
    // the BLKNUM total.
    setGeometry(&f, c1, uint32_t(size));
    return build(f, reason);
}

std::unique_ptr<ChipRecord> importPrmFile(const std::string& path, const FamilyTable& table,
                                          std::string* reason) {
    return importFile(path, table, reason, parsePrmText);
}

std::unique_ptr<ChipRecord> importPr5File(const std::string& path, const FamilyTable& table,
                                          std::string* reason) {
    return importFile(path, table, reason, parsePr5Text);
}

}  // namespace bx::chipdb
