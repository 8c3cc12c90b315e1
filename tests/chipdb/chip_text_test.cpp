/*
 * Tests the text form of a single record. parseChipRecord reads a record body (the text between
 * '[' and ']') and returns null with a reason when it refuses it, optionally listing each number
 * that had to be cut to fit its field. formatChipRecord writes the canonical form, brackets and
 * CRLF line ends included. makeChipRecord builds a record from ChipFields and refuses any fields
 * whose written form would not read back the same. Most tests write a parsed record again and
 * parse the output, requiring the same bytes or fields.
 */
#include "chipdb/chip_text.h"

#include <gtest/gtest.h>

#include <string>

namespace bx::chipdb {
namespace {

std::string written(const ChipRecord& r) {
    std::string out;
    formatChipRecord(r, out);
    return out;
}

// A record body read and the exact text the writer gives back for it.
struct RoundCase {
    const char* name;
    std::string body;
    std::string expected;
};
void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.name;
}

class ChipTextRoundTrip : public testing::TestWithParam<RoundCase> {};

TEST_P(ChipTextRoundTrip, ReadsAndWritesTheCanonicalForm) {
    const RoundCase& c = GetParam();
    std::string reason;
    auto rec = parseChipRecord(c.body, &reason);
    ASSERT_TRUE(rec) << reason;
    const std::string out = written(*rec);
    EXPECT_EQ(out, c.expected);
    // The written form reads back to the same bytes.
    auto again = parseChipRecord(std::string_view(out).substr(1, out.rfind(']') - 1), &reason);
    ASSERT_TRUE(again) << reason;
    EXPECT_EQ(written(*again), out);
}

// Subseries 67 is series 64 combined with the subseries number 3, as the second case shows.
const char* kRl78 =
    "[\r\nSERIES:RL78<64>\r\nSUBSERIES:G13<67>\r\nMODULE:R5F100LE\r\n"
    "ROOM:<2>{0|0|ffff||1|f1000|f1fff}\r\nPORTDEF:<0>\r\nBLOCKCOUNT:<64>\r\n"
    "BLOCKSIZE:<1024>\r\nNOTE:(64KB flash)\r\n]\r\n";

// These cases show the canonical form. "1,024" reads as 1024, "< +0>" as 0, and "0x" and
// upper-case hex are accepted but written in lower case. An empty region list is written as "{"
// with PORTDEF following on the same line, and -1 becomes 255. A two-digit region count is read as
// its first digit. Series 256 with subseries 1 is written as 257, and its BLOCKCOUNT is dropped
// because that family carries no geometry. Series 160 uses the flash block keywords, and series
// 192 the sector keywords, whose size 4000000000 stays unsigned.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChipTextRoundTrip,
    testing::Values(
        RoundCase{"canonical", std::string(kRl78).substr(1, std::string(kRl78).size() - 4), kRl78},
        RoundCase{"bare subseries number is combined with the series id",
                  "SERIES:RL78<64>\r\nSUBSERIES:G13<3>\r\nMODULE:R5F100LE\r\n"
                  "ROOM:<2>{0|0|ffff||1|f1000|f1fff}\r\nPORTDEF:<0>\r\nBLOCKCOUNT:<64>\r\n"
                  "BLOCKSIZE:<1024>\r\nNOTE:(64KB flash)\r\n",
                  kRl78},
        RoundCase{"LF line ends, any keyword order, upper-case 0x addresses",
                  "NOTE:(64KB flash)\nBLOCKSIZE:<1,024>\nBLOCKCOUNT:<64>\nPORTDEF:< +0>\n"
                  "SERIES:RL78<64>\nSUBSERIES:G13< 3>\nMODULE:R5F100LE\n"
                  "ROOM:<2>{0|0x0|0xFFFF||1|F1000|0xf1fff}\n",
                  kRl78},
        RoundCase{"no subseries, no note, empty region list on the brace's line",
                  "SERIES:78K0<32>\r\nSUBSERIES:<>\r\nMODULE:EMPTY\r\nROOM:<0>{}\r\n"
                  "PORTDEF:<-1>\r\nBLOCKCOUNT:<0>\r\nBLOCKSIZE:<0>\r\nNOTE:()\r\n",
                  "[\r\nSERIES:78K0<32>\r\nSUBSERIES:<>\r\nMODULE:EMPTY\r\nROOM:<0>{PORTDEF:<255>"
                  "\r\nBLOCKCOUNT:<0>\r\nBLOCKSIZE:<0>\r\nNOTE:()\r\n]\r\n"},
        RoundCase{"two-digit region count is read as its first digit",
                  "SERIES:78K0<32>\r\nSUBSERIES:<>\r\nMODULE:UPD78F0500\r\n"
                  "ROOM:<12>{0|0|7fff}\r\nPORTDEF:<0>\r\nBLOCKCOUNT:<32>\r\nBLOCKSIZE:<1024>\r\n"
                  "NOTE:()\r\n",
                  "[\r\nSERIES:78K0<32>\r\nSUBSERIES:<>\r\nMODULE:UPD78F0500\r\n"
                  "ROOM:<1>{0|0|7fff}\r\nPORTDEF:<0>\r\nBLOCKCOUNT:<32>\r\nBLOCKSIZE:<1024>\r\n"
                  "NOTE:()\r\n]\r\n"},
        RoundCase{"family 0x100 carries no geometry",
                  "SERIES:R8C<256>\r\nSUBSERIES:M1x<1>\r\nMODULE:R5F21134\r\n"
                  "ROOM:<1>{0|c000|ffff}\r\nPORTDEF:<1>\r\nBLOCKCOUNT:<9>\r\nNOTE:(x)\r\n",
                  "[\r\nSERIES:R8C<256>\r\nSUBSERIES:M1x<257>\r\nMODULE:R5F21134\r\n"
                  "ROOM:<1>{0|c000|ffff}\r\nPORTDEF:<1>\r\nNOTE:(x)\r\n]\r\n"},
        RoundCase{"family 0xA0 flash block bytes",
                  "SERIES:V850<160>\r\nSUBSERIES:<>\r\nMODULE:V1\r\nROOM:<1>{0|0|3ffff}\r\n"
                  "PORTDEF:<0>\r\nFLASHSTARTBLOCK:<0>\r\nFLASHBLOCKCOUNT:<64>\r\n"
                  "DATAFLASHSTARTBLOCK:<64>\r\nDATAFLASHBLOCKCOUNT:<8>\r\nNOTE:()\r\n",
                  "[\r\nSERIES:V850<160>\r\nSUBSERIES:<>\r\nMODULE:V1\r\nROOM:<1>{0|0|3ffff}\r\n"
                  "PORTDEF:<0>\r\nFLASHSTARTBLOCK:<0>\r\nFLASHBLOCKCOUNT:<64>\r\n"
                  "DATAFLASHSTARTBLOCK:<64>\r\nDATAFLASHBLOCKCOUNT:<8>\r\nNOTE:()\r\n]\r\n"},
        RoundCase{"family 0xC0 sector words, block sizes above 2^31 stay unsigned",
                  "SERIES:HCS12<192>\r\nSUBSERIES:<>\r\nMODULE:H1\r\n"
                  "ROOM:<2>{3|400|7ff||0|4000|ffff}\r\nPORTDEF:<0>\r\nSECTORCOUNT:<48>\r\n"
                  "SECTORSIZE:<4000000000>\r\nEESECTORCOUNT:<1>\r\nEESECTORSIZE:<1024>\r\n"
                  "NOTE:(注释)\r\n",
                  "[\r\nSERIES:HCS12<192>\r\nSUBSERIES:<>\r\nMODULE:H1\r\n"
                  "ROOM:<2>{3|400|7ff||0|4000|ffff}\r\nPORTDEF:<0>\r\nSECTORCOUNT:<48>\r\n"
                  "SECTORSIZE:<4000000000>\r\nEESECTORCOUNT:<1>\r\nEESECTORSIZE:<1024>\r\n"
                  "NOTE:(注释)\r\n]\r\n"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// PORTDEF:<300> keeps only its low 8 bits. An empty note gives a null pointer instead of an empty
// string, and G13<3> becomes type id 67.
TEST(ChipText, FieldsOfTheRecord) {
    auto rec = parseChipRecord(
        "SERIES:RL78<64>\r\nSUBSERIES:G13<3>\r\nMODULE:R5F100LE\r\n"
        "ROOM:<2>{0|0|ffff||1|f1000|f1fff}\r\nPORTDEF:<300>\r\nBLOCKCOUNT:<64>\r\n"
        "BLOCKSIZE:<1024>\r\nNOTE:()\r\n");
    ASSERT_TRUE(rec);
    EXPECT_STREQ(rec->seriesName, "RL78");
    EXPECT_STREQ(rec->subseriesName, "G13");
    EXPECT_STREQ(rec->modelName, "R5F100LE");
    EXPECT_EQ(rec->note, nullptr);
    EXPECT_EQ(rec->seriesId, 64);
    EXPECT_EQ(rec->typeId, 67);
    EXPECT_EQ(rec->portDef, 300 & 0xFF);
    // The region list and the geometry as the plug-ins read them.
    const uint8_t regions[] = {2, 0, 0,    0,    0, 0, 0,    0,    0xFF, 0xFF,
                               1, 0, 0x0F, 0x10, 0, 0, 0x0F, 0x1F, 0xFF};
    EXPECT_EQ(std::basic_string_view<uint8_t>(rec->regions, sizeof regions),
              std::basic_string_view<uint8_t>(regions, sizeof regions));
    // Besides the bytes, the test checks that the geometry sits right after the model name's
    // terminator in the same block: "R5F100LE" is 8 characters plus the terminator, hence
    // modelName + 9.
    const uint8_t geometry[] = {0, 64, 0, 0, 4, 0};
    EXPECT_EQ(std::basic_string_view<uint8_t>(rec->geometry, sizeof geometry),
              std::basic_string_view<uint8_t>(geometry, sizeof geometry));
    // The geometry follows the last text's terminator.
    EXPECT_EQ(reinterpret_cast<const char*>(rec->geometry), rec->modelName + 9);
}

// A keyword is found wherever its text first occurs, even inside a longer keyword. "SECTORCOUNT:<"
// first matches inside "EESECTORCOUNT:<2>", which gives a sector count of 2, and "SECTORSIZE:<"
// matches inside EESECTORSIZE, which gives 4. FLASHSTARTBLOCK likewise reads the 7 of
// DATAFLASHSTARTBLOCK. When SUBSERIES comes first, "SERIES:" is found in "SUBSERIES:<>", so the
// series name is empty and the record is refused.
TEST(ChipText, KeywordTailsMustComeFirst) {
    // The first "SECTORCOUNT:<" is the tail of "EESECTORCOUNT:<" here.
    auto rec = parseChipRecord(
        "SERIES:HCS12<192>\r\nSUBSERIES:<>\r\nMODULE:H\r\nROOM:<0>{\r\nPORTDEF:<0>\r\n"
        "EESECTORCOUNT:<2>\r\nSECTORCOUNT:<48>\r\nEESECTORSIZE:<4>\r\nSECTORSIZE:<512>\r\n"
        "NOTE:()\r\n");
    ASSERT_TRUE(rec);
    const ChipGeometry g = chipGeometry(*rec);
    EXPECT_EQ(g.sectorCount, 2u);
    EXPECT_EQ(g.eeSectorCount, 2u);
    EXPECT_EQ(g.sectorSize, 4u);

    auto flash = parseChipRecord(
        "SERIES:V850<160>\r\nSUBSERIES:<>\r\nMODULE:V\r\nROOM:<0>{\r\nPORTDEF:<0>\r\n"
        "DATAFLASHSTARTBLOCK:<7>\r\nFLASHSTARTBLOCK:<1>\r\nFLASHBLOCKCOUNT:<2>\r\n"
        "DATAFLASHBLOCKCOUNT:<3>\r\nNOTE:()\r\n");
    ASSERT_TRUE(flash);
    EXPECT_EQ(chipGeometry(*flash).flashStartBlock, 7);

    // "SUBSERIES:" before "SERIES:": the series is read from the subseries line.
    std::string reason;
    EXPECT_FALSE(parseChipRecord(
        "SUBSERIES:<>\r\nSERIES:78K0<32>\r\nMODULE:M\r\nROOM:<0>{\r\nPORTDEF:<0>\r\n"
        "BLOCKCOUNT:<1>\r\nBLOCKSIZE:<1>\r\nNOTE:()\r\n",
        &reason));
    EXPECT_EQ(reason, "SERIES: name is empty");
}

struct BadCase {
    std::string body;
    const char* reasonPart;
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.reasonPart;
}

class ChipTextRejects : public testing::TestWithParam<BadCase> {};

// The first problem found must be reported, and the reason only has to contain `reasonPart`.
TEST_P(ChipTextRejects, NamesTheFirstProblem) {
    std::string reason;
    EXPECT_EQ(parseChipRecord(GetParam().body, &reason), nullptr);
    EXPECT_NE(reason.find(GetParam().reasonPart), std::string::npos) << reason;
}

// `model` includes its own line end so that a case can leave out the line break. `room` goes in as
// it is after "ROOM:".
std::string body(std::string_view room, std::string_view model = "M\r\n",
                 std::string_view note = "") {
    return "SERIES:78K0<32>\r\nSUBSERIES:<>\r\nMODULE:" + std::string(model) +
           "ROOM:" + std::string(room) +
           "\r\nPORTDEF:<0>\r\nBLOCKCOUNT:<1>\r\nBLOCKSIZE:<1>\r\nNOTE:(" + std::string(note) +
           ")\r\n";
}

// The cases are: a ten-digit address, an empty start address, a missing '}', a single '|' between
// regions, a non-digit count, a 128-digit subseries number, ROOM without '{', a record with no
// line breaks, an empty model, an empty series name, an empty PORTDEF number, a 128-digit PORTDEF
// number, a misspelt BLOCKSIZE, and a 970-character note whose reason names 980. The replace
// lengths 11 and 9 are the lengths of "PORTDEF:<0>" and "BLOCKSIZE".
INSTANTIATE_TEST_SUITE_P(
    Cases, ChipTextRejects,
    testing::Values(
        BadCase{body("<1>{0|0|123456789a}"), "region 0 end address must have 1 to 9"},
        BadCase{body("<2>{0||ff||1|0|ff}"), "region 0 start address must have 1 to 9"},
        BadCase{body("<1>{0|0|ff"), "region 0 end address not closed by '}'"},
        BadCase{body("<2>{0|0|ff|1|0|ff}"), "region 0: '||' expected"},
        BadCase{body("<x>{}"), "region count is not a digit"},
        BadCase{
            body("<0>{}").replace(body("<0>{}").find("<>"), 2, "K<" + std::string(128, '1') + ">"),
            "SUBSERIES: number longer than 127"},
        BadCase{body("<1>"), "ROOM: without '{'"},
        BadCase{"SERIES:78K0<32> SUBSERIES:<> MODULE:M ROOM:<0>{} PORTDEF:<0> BLOCKCOUNT:<1> "
                "BLOCKSIZE:<1> NOTE:()",
                "MODULE: name not ended by a line break"},
        BadCase{body("<0>{}", "\r\n"), "MODULE: name is empty"},
        BadCase{body("<0>{}").replace(0, 16, "SERIES:<32>"), "SERIES: name is empty"},
        BadCase{body("<0>{}").replace(body("<0>{}").find("PORTDEF"), 11, "PORTDEF:<>"),
                "PORTDEF:< number is empty"},
        BadCase{body("<0>{}").replace(body("<0>{}").find("PORTDEF"), 11,
                                      "PORTDEF:<" + std::string(128, '1') + ">"),
                "longer than 127"},
        BadCase{body("<0>{}").replace(body("<0>{}").find("BLOCKSIZE"), 9, "BLOCKSIZ"),
                "missing BLOCKSIZE:<"},
        BadCase{body("<0>{}", "M\r\n", std::string(970, 'n')), "exceeds 980"}));

// Values the format allows that an earlier reader refused: numbers are read
// as the format reads them and each field keeps the low bits that fit it.
// A number wider than its field is noted as cut (empty: nothing is cut).
struct AcceptCase {
    const char* name;
    std::string from, to;  // replaced in body("<1>{0|0|ff}")
    // Takes the fields of the unchanged record and returns the fields the changed record must read
    // as.
    ChipFields (*expected)(ChipFields);
    const char* cut = "";
};
void PrintTo(const AcceptCase& c, std::ostream* os) {
    *os << c.name;
}

class ChipTextAccepts : public testing::TestWithParam<AcceptCase> {};

// The unchanged body must report no cuts. A case with `cut` set must report exactly one, whose
// note matches and whose offset `at` points at the keyword's first four characters in the changed
// text. Every case must write a record whose fields read back the same.
TEST_P(ChipTextAccepts, LoadsTheValueAndWritesARecordThatReadsBackTheSame) {
    const AcceptCase& c = GetParam();
    const std::string plain = body("<1>{0|0|ff}");
    std::string text = plain;
    text.replace(text.find(c.from), c.from.size(), c.to);
    std::string reason;
    std::vector<ChipValueCut> cuts;
    auto plainRec = parseChipRecord(plain, &reason, nullptr, &cuts);
    EXPECT_TRUE(cuts.empty());
    auto rec = parseChipRecord(text, &reason, nullptr, &cuts);
    ASSERT_TRUE(plainRec && rec) << reason;
    EXPECT_EQ(chipFields(*rec), c.expected(chipFields(*plainRec)));
    if (*c.cut) {
        ASSERT_EQ(cuts.size(), 1u);
        EXPECT_EQ(cuts[0].note, c.cut);
        EXPECT_EQ(text.compare(cuts[0].at, 4, c.cut, 4), 0) << "points at its keyword";
    } else {
        EXPECT_TRUE(cuts.empty()) << cuts[0].note;
    }
    const std::string out = written(*rec);
    auto again = parseChipRecord(std::string_view(out).substr(1, out.rfind(']') - 1), &reason);
    ASSERT_TRUE(again) << reason << "\n" << out;
    EXPECT_EQ(chipFields(*again), chipFields(*rec));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChipTextAccepts,
    testing::Values(
        AcceptCase{"negative subseries number", "SUBSERIES:<>", "SUBSERIES:K<-1>",
                   [](ChipFields f) {
                       f.subseriesName = "K";
                       f.typeId = 0xFFFF;
                       return f;
                   }},
        AcceptCase{"subseries number above 16 bits", "SUBSERIES:<>", "SUBSERIES:K<100001>",
                   [](ChipFields f) {
                       f.subseriesName = "K";
                       // 100001 is 0x186A1. Its 0x20 bit is already set, so combining it with
                       // series 32 changes nothing, and the low 16 bits, 0x86A1, give 34465.
                       f.typeId = (100001 | 32) & 0xFFFF;
                       return f;
                   },
                   "SUBSERIES:K<100001> does not fit 16 bits; read as 34465"},
        AcceptCase{"series id above 65535", "SERIES:78K0<32>", "SERIES:78K0<65568>",
                   [](ChipFields f) { return f; },  // 65568 keeps its low 16 bits: 32
                   "SERIES:78K0<65568> does not fit 16 bits; read as 32"},
        AcceptCase{"block count above 65535", "BLOCKCOUNT:<1>", "BLOCKCOUNT:<70000>",
                   [](ChipFields f) {
                       // 70000 − 65536 = 4464. In the same way series 65568 = 65536 + 32 is read
                       // as 32, and 4294967297 = 2^32 + 1 is read as 1.
                       f.geometry.blockCount = 70000 & 0xFFFF;
                       return f;
                   },
                   "BLOCKCOUNT:<70000> does not fit 16 bits; read as 4464"},
        AcceptCase{"block size above 32 bits", "BLOCKSIZE:<1>", "BLOCKSIZE:<4294967297>",
                   [](ChipFields f) { return f; },  // 2^32 + 1 wraps to 1
                   "BLOCKSIZE:<4294967297> does not fit 32 bits; read as 1"},
        AcceptCase{"region type that is a letter", "{0|0|ff}", "{A|0|ff}",
                   [](ChipFields f) {
                       // The region type is the character minus '0', so a letter gives 17 and no
                       // cut is reported.
                       f.regions[0].type = 'A' - '0';
                       return f;
                   }},
        AcceptCase{"region type below the digits", "{0|0|ff}", "{#|0|ff}",
                   [](ChipFields f) {
                       // '#' comes before '0', so the difference wraps in 8 bits to 243.
                       f.regions[0].type = static_cast<uint8_t>('#' - '0');
                       return f;
                   }},
        AcceptCase{"port definition above 255 and negative", "PORTDEF:<0>", "PORTDEF:<-257>",
                   [](ChipFields f) {
                       // -257 in 8 bits is 0xFF, which is reported as a cut, while -128 gives 0x80
                       // with no cut.
                       f.portDef = 0xFF;
                       return f;
                   },
                   "PORTDEF:<-257> does not fit 8 bits; read as 255"},
        AcceptCase{"port definition at the ends of its field", "PORTDEF:<0>", "PORTDEF:<-128>",
                   [](ChipFields f) {
                       f.portDef = 0x80;
                       return f;
                   }},
        AcceptCase{"block count at its field's end", "BLOCKCOUNT:<1>", "BLOCKCOUNT:<65535>",
                   [](ChipFields f) {
                       f.geometry.blockCount = 0xFFFF;
                       return f;
                   }},
        AcceptCase{"end address with nine digits", "{0|0|ff}", "{0|0|1000000ff}",
                   [](ChipFields f) { return f; },
                   "ROOM: region 0 end address 1000000ff does not fit 32 bits; read as 255"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The limit is checked on the record's size in the file, where a Chinese character takes two
// bytes, not on its three UTF-8 bytes. The note may hold (limit − overhead) / 2 such characters.
// The ASSERT_GT makes sure that in UTF-8 this already passes the limit, so the test can tell the
// two ways of counting apart. One character more is refused.
TEST(ChipText, NonAsciiTextCountsTwoBytesAgainstTheRecordLimit) {
    // The file counts a Chinese character as two bytes (its GBK size), in
    // memory it takes three: the limit is the same for both encodings.
    auto empty = parseChipRecord(body("<0>{}"));
    ASSERT_TRUE(empty);
    const std::string text = written(*empty);
    const size_t overhead = text.rfind(']');  // from "[" up to "]"
    std::string fits;
    for (size_t i = 0; i < (kChipRecordTextMax - overhead) / 2; ++i) fits += "芯";
    ASSERT_GT(fits.size(), kChipRecordTextMax);  // UTF-8 bytes
    std::string reason;
    EXPECT_TRUE(parseChipRecord(body("<0>{}", "M\r\n", fits), &reason)) << reason;
    EXPECT_FALSE(parseChipRecord(body("<0>{}", "M\r\n", fits + "片"), &reason));
    EXPECT_NE(reason.find("1023"), std::string::npos) << reason;
}

// Characters that are not hex digits are skipped, so "0x1000" reads as 0x1000 and "1_FFF" as
// 0x1FFF. Nine f's keep their low 32 bits. "010000000" has nine digits, but its leading zero makes
// the value 0x10000000, which fits, so no cut is reported.
TEST(ChipText, AddressesSkipNonHexCharactersAndWrap) {
    auto rec = parseChipRecord(body("<2>{0|0x1000|1_FFF||1|fffffffff|1}"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(chipRegion(*rec, 0).start, 0x1000u);
    EXPECT_EQ(chipRegion(*rec, 0).end, 0x1FFFu);
    EXPECT_EQ(chipRegion(*rec, 1).start, 0xFFFFFFFFu);  // nine digits wrap at 32 bits
    std::vector<ChipValueCut> cuts;
    ASSERT_TRUE(parseChipRecord(body("<1>{0|010000000|1fff}"), nullptr, nullptr, &cuts));
    EXPECT_TRUE(cuts.empty()) << "leading zeros are not significant";
}

// makeChipRecord checks the length of the written form: nine regions with eight-digit addresses
// and an 830-character note go past 1023, while a 700-character note fits.
TEST(ChipText, WrittenFormMustFitTheRecordLimit) {
    // Nine regions with long addresses and a long note fit the area but not
    // the 1023 characters the file allows a record.
    ChipFields f;
    f.seriesName = "78K0";
    f.seriesId = f.typeId = 32;
    f.modelName = "M";
    for (int k = 0; k < 9; ++k) f.regions.push_back({0, 0xFFFFFFF0u, 0xFFFFFFFFu});
    f.note = std::string(830, 'n');
    std::string reason;
    EXPECT_EQ(makeChipRecord(f, &reason), nullptr);
    EXPECT_NE(reason.find("1023"), std::string::npos) << reason;
    f.note.resize(700);
    EXPECT_NE(makeChipRecord(f, &reason), nullptr) << reason;
}

// Each case changes one field of fields that are otherwise valid. A ')' would end the note early.
// A note line starting with '[' would begin a new record. A region count must be a single digit. A
// type id other than the series id needs a subseries and must keep the series bits (32). A model
// named like a keyword would be found by the keyword search first.
TEST(ChipText, RefusesFieldsThatWouldNotReadBack) {
    ChipFields f;
    f.seriesName = "78K0";
    f.seriesId = f.typeId = 32;
    f.modelName = "M";
    std::string reason;
    ASSERT_TRUE(makeChipRecord(f, &reason)) << reason;

    const struct {
        void (*change)(ChipFields&);
        const char* reasonPart;
    } cases[] = {
        {[](ChipFields& x) { x.modelName = "A\nB"; }, "line break"},
        {[](ChipFields& x) { x.note = "a)b"; }, "note holds"},
        {[](ChipFields& x) { x.seriesName = "a<b"; }, "series name holds"},
        {[](ChipFields& x) { x.regions.assign(10, {}); }, "more than 9"},
        {[](ChipFields& x) {
             // Type '|' − '0' would be written as the separator '|' itself, so the type has no
             // character of its own.
             x.regions.assign(1, {'|' - '0', 0, 1});
         },
         "no character of its own"},
        {[](ChipFields& x) { x.note = "a\r\n[b"; }, "line starting with '['"},
        {[](ChipFields& x) { x.typeId = 33; }, "without a subseries"},
        {[](ChipFields& x) {
             x.subseriesName = "K";
             x.typeId = 1;
         },
         "lacks the bits"},
        {[](ChipFields& x) { x.modelName = "PORTDEF:<7>"; }, "would not read back"},
    };
    for (const auto& c : cases) {
        ChipFields bad = f;
        c.change(bad);
        EXPECT_EQ(makeChipRecord(bad, &reason), nullptr) << c.reasonPart;
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    }
}

// The source is destroyed before the copy is read, so the copy's texts and regions must belong to
// the copy. treeItem is copied as well.
TEST(ChipText, CloneOwnsItsTexts) {
    auto rec = parseChipRecord(std::string(kRl78).substr(1));
    ASSERT_TRUE(rec);
    rec->treeItem = 42;
    auto copy = cloneChipRecord(*rec);
    ASSERT_TRUE(copy);
    rec.reset();
    EXPECT_STREQ(copy->modelName, "R5F100LE");
    EXPECT_EQ(copy->treeItem, 42u);
    EXPECT_EQ(chipRegion(*copy, 1).start, 0xF1000u);
}

}  // namespace
}  // namespace bx::chipdb
