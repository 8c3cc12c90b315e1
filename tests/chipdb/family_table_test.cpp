/*
 * Checks that parseFamilyTable reads SERIES_NAME entries only after a START line and keeps them in
 * file order, and that findFamilyEntry looks entries up by type id. On any error the parser
 * empties the table and reports a status, a line and a reason.
 */
#include "chipdb/family_table.h"

#include <gtest/gtest.h>

namespace bx::chipdb {
namespace {

TEST(FamilyTable, ReadsEntriesAfterStartInFileOrder) {
    // Shows what the parser tolerates: a SERIES_NAME before START is ignored, other lines after
    // START are skipped, spaces may surround commas, "=" and parentheses, the subseries may be
    // empty, and 255 is accepted as a port definition.
    const char* ini =
        "; SERIES_NAME(\"Before.dll\",1,\"X\",\"X\",\"\",0) ignored before the marker\r\n"
        "START\r\n"
        "REMOSTEADDRESS=[192.168.0.2]\r\n"
        "CUSTOMERNAME=[]\r\n"
        "SERIES_NAME(\"Quenby.dll\", 67 ,\"R5F100\",\"RL78\",\"G13\", 3)\r\n"
        "SERIES_NAME = ( \"Dorwin.dll\" , 32, \"UPD78F05\", \"78K0\", \"\", 255 )\r\n";
    FamilyTable t;
    ASSERT_EQ(parseFamilyTable(ini, &t), FamilyTableOk);
    ASSERT_EQ(t.entries.size(), 2u);
    const FamilyEntry& q = t.entries[0];
    EXPECT_EQ(q.pluginFile, "Quenby.dll");
    EXPECT_EQ(q.typeId, 67);
    // Worked example: type id 67 gives family 64.
    EXPECT_EQ(q.family(), 64);
    EXPECT_EQ(q.importKey, "R5F100");
    EXPECT_EQ(q.seriesName, "RL78");
    EXPECT_EQ(q.subseriesName, "G13");
    EXPECT_EQ(q.defaultPortDef, 3);
    EXPECT_EQ(t.entries[1].subseriesName, "");
    EXPECT_EQ(t.entries[1].defaultPortDef, 255);
    // The lookup returns a pointer into entries, or nullptr when no entry has that type id.
    EXPECT_EQ(findFamilyEntry(t, 32), &t.entries[1]);
    EXPECT_EQ(findFamilyEntry(t, 33), nullptr);
}

TEST(FamilyTable, NumbersSkipNonDigits) {
    FamilyTable t;
    ASSERT_EQ(parseFamilyTable("START\nSERIES_NAME(\"a\",0x40,\"k\",\"s\",\"\",#7)", &t),
              FamilyTableOk);
    // "0x40" reads as 40 and "#7" reads as 7.
    EXPECT_EQ(t.entries[0].typeId, 40);  // the x is skipped, as every non-digit
    EXPECT_EQ(t.entries[0].defaultPortDef, 7);
}

// One failing input together with its expected status, its expected error line (0 when no START is
// found) and a fragment that the reason must contain.
struct BadIni {
    const char* text;
    int status;
    int line;
    const char* reasonPart;
};
// Names each parameterized case in gtest output by its reason fragment.
void PrintTo(const BadIni& c, std::ostream* os) {
    *os << c.reasonPart;
}

class FamilyTableFailure : public testing::TestWithParam<BadIni> {};

TEST_P(FamilyTableFailure, DiscardsTheWholeTableAndSaysWhere) {
    const BadIni& c = GetParam();
    FamilyTable t;
    // The table is seeded with an entry so the test shows that failure clears existing entries,
    // not only new ones.
    t.entries.push_back({});
    FamilyTableError err;
    EXPECT_EQ(parseFamilyTable(c.text, &t, &err), c.status);
    EXPECT_TRUE(t.entries.empty());
    EXPECT_EQ(err.line, c.line);
    EXPECT_NE(err.reason.find(c.reasonPart), std::string::npos) << err.reason;
}

// A 64-digit field whose reason mentions 63. The string lives at namespace scope, so the c_str()
// pointer stored in the case stays valid while the tests run.
const std::string kLongNumber =
    "START\nSERIES_NAME(\"a\"," + std::string(64, '1') + ",\"k\",\"s\",\"\",0)";

INSTANTIATE_TEST_SUITE_P(
    Cases, FamilyTableFailure,
    testing::Values(
        BadIni{"SERIES_NAME(\"a\",1,\"k\",\"s\",\"\",0)", FamilyTableNoStart, 0, "START"},
        BadIni{"x\nSTART\r\nnothing here\r\n", FamilyTableNoEntry, 2, "no SERIES_NAME"},
        // a broken second entry discards the good first one
        BadIni{
            "START\nSERIES_NAME(\"a\",1,\"k\",\"s\",\"\",0)\nSERIES_NAME(\"b\",2,\"k\",\"s\",0)\n",
            FamilyTableBadEntry, 3, "subseries name"},
        BadIni{"START\nSERIES_NAME(\"a\",1,\"k\",\"s\",\"\",0\nSERIES_NAME(\"b\",2,\"k\",\"s\","
               "\"\",0)",
               FamilyTableBadEntry, 2, "')'"},
        BadIni{"START\nSERIES_NAME(\"a,1,\"k\",\"s\",\"\",0)", FamilyTableBadEntry, 2, ""},
        BadIni{"START\nSERIES_NAME(\"a\",,\"k\",\"s\",\"\",0)", FamilyTableBadEntry, 2,
               "no digits"},
        BadIni{"START\nSERIES_NAME(\"a\",65536,\"k\",\"s\",\"\",0)", FamilyTableBadEntry, 2,
               "above 65535"},
        BadIni{"START\nSERIES_NAME(\"a\",1,\"k\",\"s\",\"\",256)", FamilyTableBadEntry, 2,
               "above 255"},
        BadIni{"START\nSERIES_NAME(\"a\",1,\"k\",\"s\",\"\nSUB\",1)", FamilyTableBadEntry, 2,
               "line break"},
        BadIni{kLongNumber.c_str(), FamilyTableBadEntry, 2, "63"}));

}  // namespace
}  // namespace bx::chipdb
