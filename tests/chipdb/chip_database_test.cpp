/*
 * Exercises the chip database file layer. readChipDatabase turns text into a ChipList and, when
 * given a ChipLoadReport, lists each record it drops with its line, model and reason.
 * loadChipDatabase and saveChipDatabase go through real files in a temporary directory, and a load
 * followed by a save must give back the same bytes in the file's own encoding. The remaining tests
 * cover failed loads and saves, and relative file names resolved under the directory that
 * BRAXO_HOME names.
 */
#include "chipdb/chip_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "../platform/temp_dir.h"
#include "chipdb/chip_text.h"
#include "platform/atomic_file.h"
#include "platform/text.h"

namespace bx::chipdb {
namespace {

// Builds one 78K0 record of ten lines, "[" through "]", each ending in `lineEnd`. This fixed
// length is what the tests count line numbers with.
std::string record(const std::string& model, const std::string& note = "",
                   const std::string& lineEnd = "\r\n") {
    return "[" + lineEnd + "SERIES:78K0<32>" + lineEnd + "SUBSERIES:<>" + lineEnd +
           "MODULE:" + model + lineEnd + "ROOM:<1>{0|0|7fff}" + lineEnd + "PORTDEF:<0>" + lineEnd +
           "BLOCKCOUNT:<32>" + lineEnd + "BLOCKSIZE:<1024>" + lineEnd + "NOTE:(" + note + ")" +
           lineEnd + "]" + lineEnd;
}

std::vector<std::string> models(const ChipList& list) {
    std::vector<std::string> out;
    for (const ChipRecord* r = list.head(); r; r = r->next) out.push_back(r->modelName);
    return out;
}

TEST(ChipDatabase, DropsBadRecordsAndReportsEach) {
    // Changing "ROOM:<1>" (8 characters) to "ROOM:<x>" gives a region count that is not a digit.
    const std::string text = "comment outside records\r\n" + record("A") + "\r\n" +
                             record("B").replace(record("B").find("ROOM:<1>"), 8, "ROOM:<x>") +
                             "\r\n" + record("C") + "\r\n" + record("", "", "\n") + record("A");
    ChipList list;
    ChipLoadReport report;
    readChipDatabase(text, &list, &report);
    EXPECT_EQ(models(list), (std::vector<std::string>{"A", "C", "A"}));  // duplicates load
    ASSERT_EQ(report.dropped.size(), 2u);
    EXPECT_EQ(report.dropped[0].line, 13);
    EXPECT_EQ(report.dropped[0].model, "B");
    EXPECT_EQ(report.dropped[0].reason, "ROOM: region count is not a digit 0 to 9");
    EXPECT_EQ(report.dropped[1].line, 35);
    EXPECT_EQ(report.dropped[1].reason, "MODULE: name is empty");
}

TEST(ChipDatabase, OverlongRecordIsDroppedAndLoadingGoesOn) {
    std::string longRecord = record("LONG", std::string(1000, 'n'));
    const std::string text = record("A") + "[\r\nunterminated\r\n" + longRecord + record("B") +
                             "[ no closing bracket at all";
    ChipList list;
    ChipLoadReport report;
    readChipDatabase(text, &list, &report);
    EXPECT_EQ(models(list), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(report.dropped.size(), 3u);
    EXPECT_EQ(report.dropped[0].line, 11);   // "[" + "unterminated": LONG's "[" ends it
    EXPECT_EQ(report.dropped[0].model, "");  // not LONG's name
    EXPECT_EQ(report.dropped[1].model, "LONG");
    EXPECT_NE(report.dropped[1].reason.find("1023"), std::string::npos);
    EXPECT_EQ(report.dropped[2].reason, "no ']' closes the record");
}

TEST(ChipDatabase, LfOnlyFileLoads) {
    ChipList list;
    readChipDatabase(record("A", "", "\n") + record("B", "", "\n"), &list);
    EXPECT_EQ(models(list), (std::vector<std::string>{"A", "B"}));
}

// `fileBytes` is written to disk and must come back unchanged after a load and a save. `encoding`
// is what the load must detect; a file of pure ASCII is expected to report Gbk.
struct EncodingCase {
    const char* name;
    std::string fileBytes;
    FileEncoding encoding;
};
void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class ChipDatabaseEncoding : public testing::TestWithParam<EncodingCase> {};

// Save returns 1 on success. Comparing the bytes of the whole file shows that the save writes
// records in the encoding the load detected.
TEST_P(ChipDatabaseEncoding, ReadsAndRewritesInTheFilesEncoding) {
    const EncodingCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file("bxchip.cps");
    ASSERT_EQ(writeFileAtomic(path, c.fileBytes), FileOk);
    ChipList list;
    ASSERT_EQ(loadChipDatabase(path, true, &list), ChipDbOk);
    EXPECT_EQ(list.encoding, c.encoding);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(saveChipDatabase(list, path, true), 1);
    std::string bytes;
    ASSERT_EQ(readFile(path, bytes), FileOk);
    EXPECT_EQ(bytes, c.fileBytes);
}

// The trailing "\r\n" is part of the expected file bytes, so the rewrite must keep it too.
const std::string kChineseRecord = record("UPD78F0547", "带数据闪存") + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ChipDatabaseEncoding,
    testing::Values(EncodingCase{"gbk", utf8ToGbk(kChineseRecord), FileEncoding::Gbk},
                    EncodingCase{"utf8", kChineseRecord, FileEncoding::Utf8},
                    EncodingCase{"ascii", record("A") + "\r\n", FileEncoding::Gbk}),
    [](const auto& info) { return std::string(info.param.name); });

// With no file involved, GBK bytes still come out as UTF-8 in the note.
TEST(ChipDatabase, GbkTextReadsAsUtf8) {
    ChipList list;
    readChipDatabase(utf8ToGbk(kChineseRecord), &list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list.head()->note, "带数据闪存");
}

// The note holds a character GBK cannot encode. Even though the list is marked Gbk, that record
// must be written so that a reload gives back the same UTF-8 bytes.
TEST(ChipDatabase, CharactersGbkCannotHoldAreSavedAsUtf8) {
    test::TempDir dir;
    ChipList list;  // a GBK list (the default)
    readChipDatabase(record("A", "\xF0\x9F\x98\x80"), &list);
    list.encoding = FileEncoding::Gbk;
    ASSERT_EQ(saveChipDatabase(list, dir.file("x.cps"), true), 1);
    ChipList back;
    ASSERT_EQ(loadChipDatabase(dir.file("x.cps"), true, &back), ChipDbOk);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_STREQ(back.head()->note, "\xF0\x9F\x98\x80");
}

// substr(1) drops the "[" because parseChipRecord takes only the record body. A load that cannot
// open its file still empties the list it was given, and a save into a directory that does not
// exist returns 0.
TEST(ChipDatabase, MissingFileAndFailedSave) {
    test::TempDir dir;
    ChipList list;
    list.append(parseChipRecord(record("A").substr(1)));
    EXPECT_EQ(loadChipDatabase(dir.file("none.cps"), true, &list), ChipDbCannotOpen);
    EXPECT_TRUE(list.empty());

    list.append(parseChipRecord(record("A").substr(1)));
    EXPECT_EQ(saveChipDatabase(list, dir.file("no/such/dir/x.cps"), true), 0);
}

// Saving with only the name, and loading with the flag false, both resolve "bxchip.cps" under the
// directory in BRAXO_HOME, so the record saved is the one read back.
TEST(ChipDatabase, RelativeNamesUseTheDataDirectory) {
    test::TempDir dir;
    ASSERT_EQ(setenv("BRAXO_HOME", dir.path().c_str(), 1), 0);
    ChipList list;
    list.append(parseChipRecord(record("A").substr(1)));
    ASSERT_EQ(saveChipDatabase(list, "bxchip.cps"), 1);
    ChipList back;
    EXPECT_EQ(loadChipDatabase("bxchip.cps", false, &back), ChipDbOk);
    EXPECT_EQ(models(back), (std::vector<std::string>{"A"}));
    unsetenv("BRAXO_HOME");
}

}  // namespace
}  // namespace bx::chipdb
