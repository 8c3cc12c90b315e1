/*
 * Reads the keyword text of one chip record body into ChipFields, and writes ChipFields back in
 * that form. readChipFields walks the body with a Reader, which finds each keyword by its first
 * occurrence in the whole body, so keyword order in the text does not matter. The field readers
 * still run in a fixed order, because SUBSERIES and the geometry keywords depend on the series id
 * read before them. A malformed field stops the read with one reason and position. A number too
 * large for its field keeps its low bits and is reported as a ChipValueCut. parseChipRecord adds
 * makeChipRecord's checks on top.
 */
#include "chipdb/chip_text.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/text.h"

namespace bx::chipdb {

namespace {

constexpr size_t npos = std::string_view::npos;
// This is the longest number text accepted for PORTDEF, SERIES and SUBSERIES. Hex addresses take
// at most 9 characters.
constexpr size_t kNumberFieldMax = 127;
constexpr size_t kAddressMax = 9;

// Walks a record body; each read stores the first failure's reason.
struct Reader {
    std::string_view text;
    std::string* reason;
    size_t* failedAt;
    std::vector<ChipValueCut>* cuts;
    // after() sets this to where the last searched keyword starts, or npos when it was missing.
    // Both fail and cut report this position.
    size_t field = npos;  // where the keyword being read stands

    // A value that loads with only the low bits its field holds: noted, so
    // the operator learns that the record does not hold the typed number.
    void cut(std::string_view keyword, std::string_view typed, int bits, int64_t kept) {
        if (!cuts) return;
        std::string t(typed);
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
        // Example: keyword 'PORTDEF:<' with typed ' 300' gives 'PORTDEF:<300> does not fit 8 bits;
        // read as 44'.
        if (!keyword.empty() && keyword.back() == '<') t += '>';
        cuts->push_back({std::string(keyword) + t + " does not fit " + std::to_string(bits) +
                             " bits; read as " + std::to_string(kept),
                         field});
    }

    // Always returns false, so a reader can end with return r.fail(...).
    bool fail(std::string why) {
        if (reason) *reason = std::move(why);
        if (failedAt) *failedAt = field;
        return false;
    }

    // Position just past the first occurrence of `keyword`.
    std::optional<size_t> after(std::string_view keyword) {
        const size_t at = text.find(keyword);
        field = at;
        if (at == npos) {
            fail("missing " + std::string(keyword));
            return std::nullopt;
        }
        return at + keyword.size();
    }

    // The text from `from` up to the next `end` (exclusive); *next past it.
    std::optional<std::string_view> upTo(size_t from, char end, const std::string& what,
                                         size_t* next) {
        const size_t at = text.find(end, from);
        if (at == npos) {
            fail(what + " not closed by '" + end + "'");
            return std::nullopt;
        }
        *next = at + 1;
        return text.substr(from, at - from);
    }
};

// A signed decimal integer as the format reads it: leading white space, an
// optional sign, then digits up to the first other character; 32-bit
// arithmetic (the field keeps its low bits).
uint32_t signedDecimal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint32_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10u + static_cast<uint32_t>(s[i] - '0');
    // Wraps modulo 2^32: '-1' gives 0xFFFFFFFF, ' 12abc' gives 12, and text with no digits gives
    // 0.
    return negative ? 0u - v : v;
}

// The typed number in wide arithmetic (saturating), to tell whether a field
// holds it: digits with other characters skipped, a signed decimal, hex.
uint64_t wideDecimalSkipping(std::string_view s) {
    // Example: '1,000' gives 1000 and '-5' gives 5; the sign is skipped like any other non-digit.
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') continue;
        v = v > (UINT64_MAX - 9) / 10 ? UINT64_MAX : v * 10u + uint64_t(c - '0');
    }
    return v;
}

// Tells whether the signed decimal reading of s lies in [low, high]. PORTDEF passes -128..255, so
// a value fits when either its signed or its unsigned 8-bit reading is exact.
bool signedDecimalFits(std::string_view s, int64_t low, int64_t high) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Stopping once v exceeds high - low keeps v from overflowing on long digit runs. With the
        // ranges passed here, such a v is outside the range whatever its sign, e.g. 384 for
        // PORTDEF.
        if (v > high - low) return false;  // beyond either end already
    }
    if (negative) v = -v;
    return v >= low && v <= high;
}

bool readPortDef(Reader& r, ChipFields* f) {
    auto at = r.after("PORTDEF:<");
    if (!at) return false;
    size_t next = 0;
    auto num = r.upTo(*at, '>', "PORTDEF:<", &next);
    if (!num) return false;
    if (num->empty()) return r.fail("PORTDEF:< number is empty");
    if (num->size() > kNumberFieldMax) return r.fail("PORTDEF:< number longer than 127 characters");
    // Example: '-1' stores 255 and fits; '300' stores 44 and is reported as cut.
    f->portDef = static_cast<uint8_t>(signedDecimal(*num));  // the low eight bits
    if (!signedDecimalFits(*num, -128, 255)) r.cut("PORTDEF:<", *num, 8, f->portDef);
    return true;
}

bool readAddress(Reader& r, size_t from, char end, int k, const char* which, uint32_t* value,
                 size_t* next) {
    const std::string what = "ROOM: region " + std::to_string(k) + " " + which + " address";
    auto digits = r.upTo(from, end, what, next);
    if (!digits) return false;
    if (digits->empty() || digits->size() > kAddressMax)
        return r.fail(what + " must have 1 to 9 characters");
    *value = parseHexSkipping(*digits);
    int n = 0;
    // Counts significant hex digits, skipping leading zeros. '0FFFFFFFF' has 8 and loads whole;
    // '123456789' has 9 and is reported as cut.
    for (char c : *digits) n += hexDigitValue(c) >= 0 && (n > 0 || c != '0');
    if (n > 8) r.cut(what + " ", *digits, 32, *value);
    return true;
}

bool readRegions(Reader& r, ChipFields* f) {
    auto room = r.after("ROOM:");
    if (!room) return false;
    // The count is the single character right after the first '<' past 'ROOM:', so at most nine
    // regions can be read.
    const size_t open = r.text.find('<', *room);
    if (open == npos || open + 1 >= r.text.size()) return r.fail("ROOM: without '<' and a count");
    const char countChar = r.text[open + 1];
    if (countChar < '0' || countChar > '9')
        return r.fail("ROOM: region count is not a digit 0 to 9");
    const int n = countChar - '0';
    // The list reads as, e.g., '{0|0|ffff||1|10000|1ffff}': a type character, then start and end
    // in hex. Regions are joined by '||', and the last is closed by '}'. A count of zero still
    // needs the '{'.
    const size_t brace = r.text.find('{', *room);
    if (brace == npos) return r.fail("ROOM: without '{'");
    size_t at = brace + 1;
    f->regions.clear();
    for (int k = 0; k < n; ++k) {
        const bool last = k == n - 1;
        ChipRegion region;
        if (at >= r.text.size()) return r.fail("region " + std::to_string(k) + " missing");
        // The type is the character's value minus '0': digits give 0..9,
        // other characters further kinds.
        region.type = static_cast<uint8_t>(r.text[at] - '0');
        if (at + 1 >= r.text.size() || r.text[at + 1] != '|')
            return r.fail("region " + std::to_string(k) + ": '|' expected after the type");
        // The start ends at '|'. The end ends at '|', or at '}' for the last region, and
        // afterwards at stands just past that character.
        if (!readAddress(r, at + 2, '|', k, "start", &region.start, &at) ||
            !readAddress(r, at, last ? '}' : '|', k, "end", &region.end, &at))
            return false;
        if (!last) {
            if (at >= r.text.size() || r.text[at] != '|')
                return r.fail("region " + std::to_string(k) + ": '||' expected after the end");
            ++at;
        }
        f->regions.push_back(region);
    }
    return true;
}

bool readSeries(Reader& r, ChipFields* f) {
    auto at = r.after("SERIES:");
    if (!at) return false;
    size_t next = 0;
    auto name = r.upTo(*at, '<', "SERIES: name", &next);
    if (!name) return false;
    if (name->empty()) return r.fail("SERIES: name is empty");
    auto num = r.upTo(next, '>', "SERIES: number", &next);
    if (!num) return false;
    if (num->empty()) return r.fail("SERIES: number is empty");
    if (num->size() > kNumberFieldMax) return r.fail("SERIES: number longer than 127 characters");
    f->seriesName = std::string(*name);
    // The cut test uses the saturating wide value, so any typed number above 0xFFFF is reported,
    // whatever the stored low bits are.
    f->seriesId = static_cast<uint16_t>(parseDecimalSkipping(*num));  // the low 16 bits
    if (wideDecimalSkipping(*num) > 0xFFFF)
        r.cut("SERIES:" + std::string(*name) + "<", *num, 16, f->seriesId);
    return true;
}

bool readSubseries(Reader& r, ChipFields* f) {
    auto at = r.after("SUBSERIES:");
    if (!at) return false;
    f->subseriesName.clear();
    f->typeId = f->seriesId;
    // A '<' right after the keyword means no subseries, even if a number follows it; typeId then
    // stays equal to seriesId.
    if (*at < r.text.size() && r.text[*at] == '<') return true;  // no subseries
    size_t next = 0;
    auto name = r.upTo(*at, '<', "SUBSERIES: name", &next);
    if (!name) return false;
    auto num = r.upTo(next, '>', "SUBSERIES: number", &next);
    if (!num) return false;
    if (num->empty()) return r.fail("SUBSERIES: number is empty");
    if (num->size() > kNumberFieldMax)
        return r.fail("SUBSERIES: number longer than 127 characters");
    f->subseriesName = std::string(*name);
    // This needs readSeries to have run first, because the seriesId bits are ORed in. E.g.
    // seriesId 64 with number 3 gives typeId 67, and the written 67 reads back as 67.
    f->typeId = static_cast<uint16_t>(signedDecimal(*num) | f->seriesId);  // the low 16 bits
    if (!signedDecimalFits(*num, -32768, 65535))
        r.cut("SUBSERIES:" + std::string(*name) + "<", *num, 16,
              static_cast<uint16_t>(signedDecimal(*num)));
    return true;
}

bool readModel(Reader& r, ChipFields* f) {
    auto at = r.after("MODULE:");
    if (!at) return false;
    // The model name has no closing mark and runs to the first CR or LF, so a body that ends right
    // after the name fails.
    const size_t end = r.text.find_first_of("\r\n", *at);
    if (end == npos) return r.fail("MODULE: name not ended by a line break");
    if (end == *at) return r.fail("MODULE: name is empty");
    f->modelName = std::string(r.text.substr(*at, end - *at));
    return true;
}

bool readNote(Reader& r, ChipFields* f) {
    auto at = r.after("NOTE:(");
    if (!at) return false;
    size_t next = 0;
    // The note is everything up to the next ')'. It may be empty, which ChipFields takes as no
    // note.
    auto note = r.upTo(*at, ')', "NOTE:(", &next);
    if (!note) return false;
    f->note = std::string(*note);
    return true;
}

// A decimal geometry value for a field of `bits`; the field keeps the low
// bits of its 32-bit value.
bool readGeometryValue(Reader& r, std::string_view keyword, uint32_t* value, int bits) {
    auto at = r.after(keyword);
    if (!at) return false;
    size_t next = 0;
    auto num = r.upTo(*at, '>', std::string(keyword), &next);
    if (!num) return false;
    *value = parseDecimalSkipping(*num);
    // For 32 bits the mask is 0xFFFFFFFF, and the wide reading is compared against it, so
    // '4294967296' is reported as cut.
    const uint64_t max = (uint64_t(1) << bits) - 1;
    if (wideDecimalSkipping(*num) > max) r.cut(keyword, *num, bits, int64_t(*value & max));
    return true;
}

bool readGeometry(Reader& r, ChipFields* f) {
    ChipGeometry& g = f->geometry;
    // Cleared first so that values outside the family's kind stay zero, matching normalGeometry in
    // makeChipRecord. Keywords of other kinds in the body are ignored.
    g = {};
    uint32_t v[4] = {};
    switch (geometryKind(f->seriesId)) {
        case GeometryKind::Blocks:
            if (!readGeometryValue(r, "BLOCKCOUNT:<", &v[0], 16) ||
                !readGeometryValue(r, "BLOCKSIZE:<", &v[1], 32))
                return false;
            g.blockCount = static_cast<uint16_t>(v[0]);
            g.blockSize = static_cast<uint32_t>(v[1]);
            return true;
        case GeometryKind::FlashBlocks:
            if (!readGeometryValue(r, "FLASHSTARTBLOCK:<", &v[0], 8) ||
                !readGeometryValue(r, "FLASHBLOCKCOUNT:<", &v[1], 8) ||
                !readGeometryValue(r, "DATAFLASHSTARTBLOCK:<", &v[2], 8) ||
                !readGeometryValue(r, "DATAFLASHBLOCKCOUNT:<", &v[3], 8))
                return false;
            g.flashStartBlock = static_cast<uint8_t>(v[0]);
            g.flashBlockCount = static_cast<uint8_t>(v[1]);
            g.dataFlashStartBlock = static_cast<uint8_t>(v[2]);
            g.dataFlashBlockCount = static_cast<uint8_t>(v[3]);
            return true;
        case GeometryKind::Sectors:
            if (!readGeometryValue(r, "SECTORCOUNT:<", &v[0], 32) ||
                !readGeometryValue(r, "SECTORSIZE:<", &v[1], 32) ||
                !readGeometryValue(r, "EESECTORCOUNT:<", &v[2], 32) ||
                !readGeometryValue(r, "EESECTORSIZE:<", &v[3], 32))
                return false;
            g.sectorCount = static_cast<uint32_t>(v[0]);
            g.sectorSize = static_cast<uint32_t>(v[1]);
            g.eeSectorCount = static_cast<uint32_t>(v[2]);
            g.eeSectorSize = static_cast<uint32_t>(v[3]);
            return true;
        case GeometryKind::None:
            return true;
    }
    return true;
}

void appendf(std::string& out, const char* format, auto... args) {
    // 64 bytes hold each format below with its largest arguments. The longest, the EE sector line
    // with two 10-digit values, comes to 55.
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    out.append(buf, static_cast<size_t>(n));
}

}  // namespace

bool readChipFields(std::string_view text, ChipFields* f, std::string* reason, size_t* failedAt,
                    std::vector<ChipValueCut>* cuts) {
    if (failedAt) *failedAt = npos;
    if (cuts) cuts->clear();
    Reader r{text, reason, failedAt, cuts};
    *f = {};
    // Order matters: SUBSERIES and the geometry use the seriesId that readSeries stored. && stops
    // at the first failure, so that failure's reason and position are the ones kept.
    return readPortDef(r, f) && readRegions(r, f) && readSeries(r, f) && readSubseries(r, f) &&
           readModel(r, f) && readNote(r, f) && readGeometry(r, f);
}

std::unique_ptr<ChipRecord> parseChipRecord(std::string_view text, std::string* reason,
                                            size_t* failedAt, std::vector<ChipValueCut>* cuts) {
    ChipFields f;
    if (!readChipFields(text, &f, reason, failedAt, cuts)) return nullptr;
    // Cuts found by the read stay in *cuts even when makeChipRecord then refuses the record and
    // replaces *reason.
    return makeChipRecord(f, reason);
}

// Appends rather than replaces. Keywords come in a fixed order unlike the read order, which works
// because reading searches for each one. Lines end in CR LF, and the note is always written, as
// 'NOTE:()' when empty.
void formatChipFields(const ChipFields& f, std::string& out) {
    out += "[\r\nSERIES:";
    out += f.seriesName;
    appendf(out, "<%d>\r\n", f.seriesId);
    out += "SUBSERIES:";
    if (f.subseriesName.empty()) {
        out += "<>\r\n";
    } else {
        out += f.subseriesName;
        appendf(out, "<%d>\r\n", f.typeId);
    }
    out += "MODULE:";
    out += f.modelName;
    appendf(out, "\r\nROOM:<%d>{", static_cast<int>(f.regions.size()));
    for (size_t k = 0; k < f.regions.size(); ++k) {
        const ChipRegion& r = f.regions[k];
        const bool last = k + 1 == f.regions.size();
        // The type as its character ('0' + type): digits for 0..9.
        out += static_cast<char>('0' + r.type);
        // Addresses are written in lower-case hex without leading zeros, at most 8 digits, within
        // the 9 characters readAddress accepts.
        appendf(out, last ? "|%x|%x}\r\n" : "|%x|%x||", r.start, r.end);
    }
    appendf(out, "PORTDEF:<%d>\r\n", f.portDef);
    const ChipGeometry& g = f.geometry;
    switch (geometryKind(f.seriesId)) {
        case GeometryKind::Blocks:
            appendf(out, "BLOCKCOUNT:<%d>\r\n", g.blockCount);
            appendf(out, "BLOCKSIZE:<%u>\r\n", g.blockSize);
            break;
        case GeometryKind::FlashBlocks:
            appendf(out, "FLASHSTARTBLOCK:<%d>\r\nFLASHBLOCKCOUNT:<%d>\r\n", g.flashStartBlock,
                    g.flashBlockCount);
            appendf(out, "DATAFLASHSTARTBLOCK:<%d>\r\nDATAFLASHBLOCKCOUNT:<%d>\r\n",
                    g.dataFlashStartBlock, g.dataFlashBlockCount);
            break;
        case GeometryKind::Sectors:
            appendf(out, "SECTORCOUNT:<%u>\r\nSECTORSIZE:<%u>\r\n", g.sectorCount, g.sectorSize);
            appendf(out, "EESECTORCOUNT:<%u>\r\nEESECTORSIZE:<%u>\r\n", g.eeSectorCount,
                    g.eeSectorSize);
            break;
        case GeometryKind::None:
            break;
    }
    out += "NOTE:(";
    out += f.note;
    out += ")\r\n]\r\n";
}

void formatChipRecord(const ChipRecord& record, std::string& out) {
    // Formats through chipFields, which gives the same form makeChipRecord wrote and read back
    // when it built the record.
    formatChipFields(chipFields(record), out);
}

}  // namespace bx::chipdb
