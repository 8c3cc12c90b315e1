// Saving the database changes only what was added: records that do not
// load, text between records, hand-made records and records in the other
// encoding stay byte for byte where they stood.
#include <gtest/gtest.h>

#include "../platform/temp_dir.h"
#include "chip_fixture.h"
#include "chipdb/chip_database.h"
#include "chipdb/chip_text.h"
#include "chipdb/model_files.h"
#include "platform/atomic_file.h"

namespace bx::chipdb {
namespace {

std::vector<std::string> models(const ChipList& list) {
    std::vector<std::string> out;
    for (const ChipRecord* r = list.head(); r; r = r->next) out.push_back(r->modelName);
    return out;
}

// Gives the 1-based line of byte offset `at` by counting '\n' before it, which works the same for
// CRLF and LF line ends.
int lineOf(const std::string& bytes, size_t at) {
    return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + at, '\n'));
}

class ChipFixtureLoad : public testing::TestWithParam<bool> {};

// The parameter is true when most of the text is GBK. The models that load, the encoding detected,
// and the notes of records in both encodings must all come out the same either way. A subseries of
// <-1> gives a type id of 0xFFFF.
TEST_P(ChipFixtureLoad, NamesEachRecordThatDoesNotLoadWithItsLineAndReason) {
    const std::string bytes = fixture::bytes(GetParam());
    ChipList list;
    ChipLoadReport report;
    readChipDatabase(bytes, &list, &report);
    EXPECT_EQ(models(list), fixture::loadedModels());
    EXPECT_EQ(list.encoding, GetParam() ? FileEncoding::Gbk : FileEncoding::Utf8);
    EXPECT_STREQ(findChipByModel(list, "UPD78F0547")->note, "数据闪存芯片");
    EXPECT_STREQ(findChipByModel(list, "UPD78F0500")->note, "带数据闪存");
    EXPECT_EQ(findChipByModel(list, "UPD78F0550")->typeId, 0xFFFF);

    std::vector<DroppedChipRecord> expected;
    // Each piece is encoded the way fixture::bytes encodes it, so `at` follows the real byte
    // offsets. A dropped piece is expected on the line where it begins.
    size_t at = 0;
    for (const fixture::Piece& p : fixture::pieces()) {
        if (p.dropped) expected.push_back({lineOf(bytes, at), p.model, p.dropped, 0});
        const bool gbk = p.raw ? false : (p.otherEncoding ? !GetParam() : GetParam());
        at += (gbk ? utf8ToGbk(p.text) : p.text).size();
    }
    ASSERT_EQ(report.dropped.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].reason);
        EXPECT_EQ(report.dropped[i].line, expected[i].line);
        EXPECT_EQ(report.dropped[i].model, expected[i].model);
        // rfind with position 0 only finds a match at offset 0, so this checks that the reported
        // reason starts with the expected text.
        EXPECT_EQ(report.dropped[i].reason.rfind(expected[i].reason, 0), 0u)
            << report.dropped[i].reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, ChipFixtureLoad, testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "GbkMajority" : "Utf8Majority";
                         });

// One model added to the fixture: where it must land.
struct AddCase {
    const char* name;
    std::string body;    // the new record's text, as the operator types it
    // An empty anchor means nothing is added and the saved file must equal the original.
    std::string anchor;  // the loaded model it follows ("<" + model: it precedes)
};
void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

// fixture::rec ends in "]" with no line end, so substr(1, size - 2) drops only the brackets and
// leaves the body that parseChipRecord takes.
std::string newBody(const std::string& series, const std::string& subseries,
                    const std::string& model, const std::string& note = "") {
    const std::string r =
        fixture::rec(series, subseries, model, "<1>{0|0|ffff}", fixture::blocks(64, 1024), note);
    return r.substr(1, r.size() - 2);
}

// The new record's bytes as a save writes them into this file.
std::string encoded(const ChipRecord& r, bool gbkMajority) {
    std::string text;
    formatChipRecord(r, text);
    if (!gbkMajority) return text;
    bool lossy = false;
    const std::string gbk = utf8ToGbk(text, &lossy);
    // GBK bytes are used only when the conversion loses nothing and either changes nothing (pure
    // ASCII) or gives bytes that are not valid UTF-8. GBK bytes that also read as valid UTF-8
    // would be read back wrongly, so such a record stays UTF-8.
    return lossy || (gbk != text && isValidUtf8(gbk)) ? text : gbk;
}

// The original with the record put where the case says.
std::string expectedBytes(const std::string& original, const AddCase& c, const std::string& rec) {
    // To place the record before the anchor, the search ends in "\r" so that one model name cannot
    // match as a prefix of a longer one. rfind('[') then backs up to the start of that record, and
    // the new record goes in front of it, followed by a CRLF.
    if (c.anchor.empty()) return original;
    if (c.anchor[0] == '<') {
        const size_t model = original.find("MODULE:" + c.anchor.substr(1) + "\r");
        const size_t open = original.rfind('[', model);
        return original.substr(0, open) + rec + "\r\n" + original.substr(open);
    }
    // No "\r" is used here because the hand-made anchor UPD78F0511 has LF line ends. The cut goes
    // past ']' and then past the next '\n', so the anchor keeps its own line end. A CRLF blank
    // line and the new record follow, and the original text after it supplies the rest.
    const size_t model = original.find("MODULE:" + c.anchor);
    size_t cut = original.find(']', model) + 1;
    cut = original.find('\n', cut) + 1;  // past the record's line end
    return original.substr(0, cut) + "\r\n" + rec + original.substr(cut);
}

class ChipRewrite : public testing::TestWithParam<std::tuple<AddCase, bool>> {};

// The file is written and loaded, the record is added and the list sorted, and then it is saved.
// Records already in the file must not move even though sorting the list may place the new one
// among them.
TEST_P(ChipRewrite, FileIsTheOriginalPlusTheNewRecordByteForByte) {
    const auto& [c, gbkMajority] = GetParam();
    const std::string original = fixture::bytes(gbkMajority);
    test::TempDir dir;
    const std::string path = dir.file("bxchip.cps");
    ASSERT_EQ(writeFileAtomic(path, original), FileOk);
    ChipList list;
    ASSERT_EQ(loadChipDatabase(path, true, &list), ChipDbOk);

    // In the "nothing added" case the save must reproduce the original file exactly.
    std::string expected = original;
    if (!c.body.empty()) {
        std::string reason;
        auto record = parseChipRecord(c.body, &reason);
        ASSERT_TRUE(record) << reason;
        const std::string rec = encoded(*record, gbkMajority);
        expected = expectedBytes(original, c, rec);
        ASSERT_TRUE(addModelRecord(list, std::move(record)));
        sortChipList(list, fixture::table());
    }
    ASSERT_EQ(saveChipDatabase(list, path, true), 1);
    std::string saved;
    ASSERT_EQ(readFile(path, saved), FileOk);
    EXPECT_EQ(saved, expected);

    // It reads back: every model, the same records refused.
    ChipList back;
    // Five pieces of the fixture are refused, and a rewrite must refuse the same five again.
    ChipLoadReport report;
    ASSERT_EQ(loadChipDatabase(path, true, &back, &report), ChipDbOk);
    EXPECT_EQ(back.size(), list.size());
    EXPECT_EQ(report.dropped.size(), 5u);
    for (const ChipRecord* r = list.head(); r; r = r->next) {
        const ChipRecord* again = findChipByModel(back, r->modelName);
        ASSERT_TRUE(again) << r->modelName;
        EXPECT_EQ(chipFields(*again), chipFields(*r));
    }
}

// Each case runs with both encoding majorities, 16 tests in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChipRewrite,
    testing::Combine(
        testing::Values(AddCase{"nothing added", "", ""},
                        AddCase{"sorts before every record",
                                newBody("78K0<32>", "<>", "UPD78F0400"), "<UPD78F0500"},
                        AddCase{"after a hand-made record with LF line ends",
                                newBody("78K0<32>", "<>", "UPD78F0520"), "UPD78F0511"},
                        AddCase{"after the record in the other encoding, with Chinese text",
                                newBody("78K0<32>", "<>", "UPD78F0548", "新型号"), "UPD78F0547"},
                        AddCase{"a subseries after the unknown subseries",
                                newBody("RL78<64>", "G13<67>", "R5F100AA"), "UPD78F0550"},
                        AddCase{"after the last record, before the closing comment",
                                newBody("RL78<64>", "G13<67>", "R5F100ZZ"), "R5F100LE"},
                        AddCase{"a character GBK cannot hold",
                                newBody("RL78<64>", "G13<67>", "R5F100ZZ", "\xF0\x9F\x98\x80"),
                                "R5F100LE"},
                        AddCase{"GBK bytes that would read as UTF-8",
                                newBody("RL78<64>", "G13<67>", "R5F100ZZ", "茅"), "R5F100LE"}),
        testing::Values(false, true)),
    [](const auto& info) {
        // Test names may hold only letters, digits and '_', so every other character is changed to
        // '_'.
        std::string name = std::get<0>(info.param).name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name + (std::get<1>(info.param) ? "_Gbk" : "_Utf8");
    });

// Records are moved out of `other` by release(). The comment from the import text must not appear
// in the bytes written.
TEST(ChipRewrite, ModelsImportedFromAnotherDatabaseAreNewRecordsHere) {
    // The import file's own layout does not travel with its records.
    const std::string original = fixture::bytes(false);
    ChipList list;
    readChipDatabase(original, &list);
    ChipList other;
    readChipDatabase("; other\r\n" +
                         fixture::rec("RL78<64>", "G13<67>", "R5F100ZZ", "<1>{0|0|ffff}",
                                      fixture::blocks(64, 1024), "") +
                         "\r\n",
                     &other);
    for (auto& r : other.release()) ASSERT_TRUE(addModelRecord(list, std::move(r)));
    sortChipList(list, fixture::table());
    const std::string bytes = chipDatabaseBytes(list);
    ChipList back;
    readChipDatabase(bytes, &back);
    EXPECT_NE(findChipByModel(back, "R5F100ZZ"), nullptr);
    EXPECT_EQ(back.size(), fixture::loadedModels().size() + 1);
    EXPECT_EQ(bytes.find("; other"), std::string::npos);
}

// The list has a record but was never loaded from this file. The save returns 0, and the file
// keeps its bytes.
TEST(ChipRewrite, AListNotLoadedFromTheFileNeverReplacesIt) {
    test::TempDir dir;
    const std::string path = dir.file("bxchip.cps");
    ASSERT_EQ(writeFileAtomic(path, fixture::bytes(false)), FileOk);
    ChipList list;  // as after a start-up that could not read the file
    list.append(parseChipRecord(newBody("78K0<32>", "<>", "UPD78F0400")));
    EXPECT_EQ(saveChipDatabase(list, path, true), 0);
    std::string still;
    ASSERT_EQ(readFile(path, still), FileOk);
    EXPECT_EQ(still, fixture::bytes(false));
}

}  // namespace
}  // namespace bx::chipdb
