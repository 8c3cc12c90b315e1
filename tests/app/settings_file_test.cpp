/*
 * Tests the file-level readers and writer on a settings file in a temporary directory.
 * `readSeriesTable` must find START and at least one SERIES_NAME entry after it, and on failure it
 * empties the table and names the path. `readRemoteSettings` and `writeRemoteSettings` sit on top
 * of the text functions. Tests write a file, call these functions, then compare the bytes read
 * back, including for GBK files and refused writes.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/text.h"
#include "temp_dir.h"

namespace bx::app {
namespace {

// Three well-formed entries, used both as a valid table and as misplaced lines in the failure
// cases.
const char kEntries[] =
    "SERIES_NAME(\"Dorwin.dll\",32,\"UPD78F05\",\"78K0\",\"\",0)\r\n"
    "SERIES_NAME(\"Quenby.dll\",67,\"R5F100\",\"RL78\",\"G13\",3)\r\n"
    "SERIES_NAME(\"Talmer.dll\",256,\"R5F21\",\"R8C\",\"\",0)\r\n";

struct SettingsFixture : ::testing::Test {
    std::string path() const { return dir.file("bx.ini"); }
    // Writing asserts success, so a setup failure stops that test at once.
    void write(std::string_view bytes) { ASSERT_EQ(writeFileAtomic(path(), bytes), FileOk); }
    std::string read() const {
        std::string out;
        readFile(path(), out);
        return out;
    }
    test::TempDir dir;
};

TEST_F(SettingsFixture, SeriesTableFromAGoodFile) {
    write(std::string("; 注释\r\nSTART\r\nREMOSTEADDRESS=[1.2.3.4]\r\nCUSTOMERNAME=[n]\r\n") +
          kEntries);
    chipdb::FamilyTable table;
    std::string why;
    ASSERT_TRUE(readSeriesTable(path(), &table, &why)) << why;
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_EQ(table.entries[0].pluginFile, "Dorwin.dll");
    EXPECT_EQ(table.entries[1].subseriesName, "G13");
    // A type id of 256 is read whole, not cut to a byte.
    EXPECT_EQ(table.entries[2].typeId, 256);
}

TEST_F(SettingsFixture, SeriesTableFailures) {
    struct Case {
        const char* label;
        std::string text;
        const char* whyPart;
    } cases[] = {
        {"no START", kEntries, "START"},
        {"no entry", "START\r\nREMOSTEADDRESS=[1.2.3.4]\r\n", "SERIES_NAME"},
        {"entries before START only", std::string(kEntries) + "START\r\n", "SERIES_NAME"},
        {"malformed entry", std::string("START\r\n") + kEntries + "SERIES_NAME(\"x.dll\",5)\r\n",
         ":5:"},
    };
    for (const Case& c : cases) {
        write(c.text);
        chipdb::FamilyTable table;
        // The dummy entry shows that a failed read empties a table that was already filled.
        table.entries.push_back({});
        std::string why;
        EXPECT_FALSE(readSeriesTable(path(), &table, &why)) << c.label;
        EXPECT_TRUE(table.entries.empty()) << c.label;
        // Every failure message names the file path and a part that points at the cause.
        EXPECT_NE(why.find(path()), std::string::npos) << c.label << ": " << why;
        EXPECT_NE(why.find(c.whyPart), std::string::npos) << c.label << ": " << why;
    }
}

// None of the three calls succeeds on a missing file, and the writer does not create it.
TEST_F(SettingsFixture, MissingFile) {
    chipdb::FamilyTable table;
    std::string why;
    EXPECT_FALSE(readSeriesTable(path(), &table, &why));
    EXPECT_NE(why.find("bx.ini"), std::string::npos);
    RemoteSettings s;
    EXPECT_FALSE(readRemoteSettings(path(), &s));
    EXPECT_FALSE(writeRemoteSettings(path(), "1.2.3.4", "n"));
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(SettingsFixture, WriteThenReadBackKeepsEverySeriesEntry) {
    const std::string original =
        std::string("; head\r\nSTART\r\nREMOSTEADDRESS=[10.0.0.1]\r\nCUSTOMERNAME=[old]\r\n") +
        kEntries;
    write(original);
    // A rewrite changes only the two values and leaves the comment, the marker and all three
    // entries in place.
    ASSERT_TRUE(writeRemoteSettings(path(), "192.168.10.200", "二号车间"));
    EXPECT_EQ(read(), std::string("; head\r\nSTART\r\nREMOSTEADDRESS=[192.168.10.200]\r\n"
                                  "CUSTOMERNAME=[二号车间]\r\n") +
                          kEntries);

    RemoteSettings s;
    EXPECT_TRUE(readRemoteSettings(path(), &s));
    EXPECT_EQ(s.address, "192.168.10.200");
    EXPECT_EQ(s.customerName, "二号车间");
    chipdb::FamilyTable table;
    ASSERT_TRUE(readSeriesTable(path(), &table));
    EXPECT_EQ(table.entries.size(), 3u);

    // Clearing the address keeps the file readable and the address unset.
    ASSERT_TRUE(writeRemoteSettings(path(), "", "二号车间"));
    // With the address cleared, the read returns false but still fills in the customer name.
    EXPECT_FALSE(readRemoteSettings(path(), &s));
    EXPECT_EQ(s.customerName, "二号车间");
}

// The reader turns a GBK name into UTF-8, and the writer puts the new name back in GBK. The file
// must stay GBK, which `isValidUtf8` being false confirms.
TEST_F(SettingsFixture, GbkFileStaysGbk) {
    const std::string head = utf8ToGbk("; 编程器设置\r\nSTART\r\n");
    const std::string tail =
        utf8ToGbk("SERIES_NAME(\"Quenby.dll\",67,\"R5F100\",\"瑞萨RL78\",\"G13\",3)\r\n");
    write(head + utf8ToGbk("CUSTOMERNAME=[旧名]\r\n") + tail);

    RemoteSettings s;
    readRemoteSettings(path(), &s);
    EXPECT_EQ(s.customerName, "旧名");
    chipdb::FamilyTable table;
    ASSERT_TRUE(readSeriesTable(path(), &table));
    EXPECT_EQ(table.entries[0].seriesName, "瑞萨RL78");

    ASSERT_TRUE(writeRemoteSettings(path(), "1.2.3.4", "新名"));
    EXPECT_EQ(read(),
              head + "REMOSTEADDRESS=[1.2.3.4]\r\n" + utf8ToGbk("CUSTOMERNAME=[新名]\r\n") + tail);
    EXPECT_FALSE(isValidUtf8(read()));
    readRemoteSettings(path(), &s);
    EXPECT_EQ(s.customerName, "新名");
}

TEST_F(SettingsFixture, RefusedWriteLeavesTheFileUntouched) {
    const std::string gbk = utf8ToGbk("START\r\n") + kEntries;
    struct Case {
        const char* label;
        std::string file, address, name;
    } cases[] = {
        {"no START", kEntries, "1.2.3.4", "n"},
        {"name with a bracket", gbk, "1.2.3.4", "a]b"},
        {"name GBK cannot hold", utf8ToGbk("; 中\r\n") + gbk, "1.2.3.4", "emoji 😀"},
    };
    // Each refused write must leave the file byte for byte as it was: no START marker, a "]" in
    // the name, or a name GBK cannot represent.
    for (const Case& c : cases) {
        write(c.file);
        EXPECT_FALSE(writeRemoteSettings(path(), c.address, c.name)) << c.label;
        EXPECT_EQ(read(), c.file) << c.label;
    }
}

TEST_F(SettingsFixture, ShippedSampleKeepsItsEntriesThroughARewrite) {
    std::string sample;
    // SAMPLE_BX_INI names a sample file, and the test is skipped when that file cannot be read.
    if (readFile(SAMPLE_BX_INI, sample) != FileOk) GTEST_SKIP() << "no sample bx.ini";
    write(sample);
    chipdb::FamilyTable before, after;
    ASSERT_TRUE(readSeriesTable(path(), &before));
    ASSERT_TRUE(writeRemoteSettings(path(), "10.1.2.3", "样品"));
    ASSERT_TRUE(readSeriesTable(path(), &after));
    ASSERT_EQ(after.entries.size(), before.entries.size());
    for (size_t i = 0; i < before.entries.size(); ++i) {
        EXPECT_EQ(after.entries[i].pluginFile, before.entries[i].pluginFile) << i;
        EXPECT_EQ(after.entries[i].typeId, before.entries[i].typeId) << i;
        EXPECT_EQ(after.entries[i].subseriesName, before.entries[i].subseriesName) << i;
    }
    RemoteSettings s;
    EXPECT_TRUE(readRemoteSettings(path(), &s));
    EXPECT_EQ(s.address, "10.1.2.3");
    EXPECT_EQ(s.customerName, "样品");
    // Only the two settings lines differ.
    EXPECT_EQ(read().size() - sample.size(), std::string("10.1.2.3样品").size() -
                                                 (parseRemoteSettings(sample).address.size() +
                                                  parseRemoteSettings(sample).customerName.size()));
}

}  // namespace
}  // namespace bx::app
