// "添加新型号": modes, the series and subseries combos, the template, manual
// additions with their messages, and imports from files.
#include "chipdb/config/add_model_dialog.h"

#include "config_fixture.h"
#include "platform/atomic_file.h"

namespace bx::chipdb::test {
namespace {

using ui::HeadlessDialog;
using Names = std::vector<std::string>;

// Series 64 (family 0x40) with subseries 3 (type id 67), HCS12 and R8C
// without templates.
const char kAddTable[] =
    "START\r\n"
    "SERIES_NAME(\"Dorwin.dll\", 33, \"78F05\", \"78K0\", \"Kx2\", 0)\r\n"
    "SERIES_NAME(\"Quenby.dll\", 65, \"78F11\", \"78K0R\", \"Kx3\", 2)\r\n"
    "SERIES_NAME(\"Quenby.dll\", 67, \"78F13\", \"78K0R\", \"Kx3-L\", 2)\r\n"
    "SERIES_NAME(\"Quenby.dll\", 64, \"78F10\", \"78K0R\", \"\", 2)\r\n"
    "SERIES_NAME(\"Lusker.dll\", 193, \"MC9S12\", \"HCS12\", \"C\", 4)\r\n"
    "SERIES_NAME(\"Talmer.dll\", 257, \"R5F211\", \"R8C\", \"1x\", 3)\r\n"
    "SERIES_NAME(\"Orvik.dll\", 96, \"78F92\", \"78K0S\", \"\", 1)\r\n";

// A complete record for UPD78F1166 whose subseries line carries type id 65; the manual test types
// it in and adds it twice, so the same text first succeeds and then reports the model as existing.
const char kRecord[] =
    "SERIES:78K0R<64>\r\nSUBSERIES:Kx3<65>\r\nMODULE:UPD78F1166\r\n"
    "ROOM:<2>{0|0|3ffff||1|f1000|f2fff}\r\nPORTDEF:<2>\r\nBLOCKCOUNT:<256>\r\n"
    "BLOCKSIZE:<1024>\r\nNOTE:(78K0R/KG3)";

// Every test starts with a fresh backend, a fresh temporary directory, an empty chip list and a
// table parsed from kAddTable in SetUp. A test may replace list or table before calling run,
// because run reads both members at the time it is called.
class AddModel : public testing::Test {
  protected:
    void SetUp() override { table = tableOf(kAddTable); }

    // Runs the dialog with the script; whether it reported an addition.
    bool run(const std::function<void(HeadlessDialog&)>& script) {
        // The script is registered before the dialog opens, so the backend can run it once
        // kAddModelDialog becomes modal; registering it after the call would leave the dialog with
        // nothing to drive it.
        backend.onModal(kAddModelDialog, script);
        // There is no parent window. The list is the fixture's own member, so the tests can
        // inspect it after the dialog returns.
        return runAddModelDialog(backend, nullptr, list, table);
    }
    // Collects the text of every message box recorded so far, oldest first. Boxes from several
    // runs in one test all end up in this single sequence.
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& b : backend.messageBoxes()) out.push_back(b.text);
        return out;
    }
    // Builds the path of a sample parameter file shipped under BRAXO_DATA_DIR/samples.
    std::string sample(const char* name) const {
        return std::string(BRAXO_DATA_DIR) + "/samples/" + name;
    }

    ui::HeadlessBackend backend;
    bx::test::TempDir dir;
    FamilyTable table;
    ChipList list;
};

// The seven table entries form five runs of one family each: 33 (0x20), then 65, 67 and 64 (all
// 0x40), then 193 (0xC0), 257 (0x100) and 96 (0x60). That gives five series items, with 78K0R at
// index 1 and 78K0S at index 4.
TEST_F(AddModel, ModesAndCombos) {
    run([&](HeadlessDialog& a) {
        EXPECT_EQ(a.caption(), "添加新型号");
        EXPECT_TRUE(a.isChecked(kFromFileRadio));
        EXPECT_TRUE(a.isEnabled(kChooseFilesButton));
        // In file mode, which is checked when the dialog opens, every control used for manual
        // entry starts disabled.
        for (int id : {kSeriesCombo, kSubseriesCombo, kAddRecordButton, kRecordEdit})
            EXPECT_FALSE(a.isEnabled(id)) << id;
        // One series item per run of entries of one family.
        ASSERT_EQ(a.itemCount(kSeriesCombo), 5);
        EXPECT_EQ(a.itemText(kSeriesCombo, 1), "78K0R");
        EXPECT_EQ(a.itemText(kSeriesCombo, 4), "78K0S");

        ASSERT_TRUE(a.click(kManualRadio));
        EXPECT_FALSE(a.isEnabled(kChooseFilesButton));
        for (int id : {kSeriesCombo, kSubseriesCombo, kAddRecordButton, kRecordEdit})
            EXPECT_TRUE(a.isEnabled(id)) << id;

        ASSERT_TRUE(a.selectItem(kSeriesCombo, 1));
        // For 78K0R the combo holds a placeholder at index 0 and then the named subseries, with
        // Kx3-L last. The series' own entry, 64 with an empty subseries name, does not add an item
        // of its own.
        ASSERT_EQ(a.itemCount(kSubseriesCombo), 3);
        EXPECT_EQ(a.itemText(kSubseriesCombo, 0), "无");
        EXPECT_EQ(a.itemText(kSubseriesCombo, 2), "Kx3-L");
        EXPECT_EQ(a.currentIndex(kSubseriesCombo), 1) << "the first real subseries";

        // 78K0S has only entry 96, and that entry's subseries name is empty, so the placeholder is
        // the combo's only item and it stays selected.
        ASSERT_TRUE(a.selectItem(kSeriesCombo, 4));  // 78K0S has no subseries
        EXPECT_EQ(a.itemCount(kSubseriesCombo), 1);
        EXPECT_EQ(a.currentIndex(kSubseriesCombo), 0);

        // Switching back to file mode disables the manual controls again, so the radios toggle the
        // two groups in both directions.
        ASSERT_TRUE(a.click(kFromFileRadio));
        EXPECT_TRUE(a.isEnabled(kChooseFilesButton));
        EXPECT_FALSE(a.isEnabled(kRecordEdit));
    });
}

TEST_F(AddModel, TemplatesByFamily) {
    run([&](HeadlessDialog& a) {
        ASSERT_TRUE(a.click(kManualRadio));
        ASSERT_TRUE(a.selectItem(kSeriesCombo, 1));
        ASSERT_TRUE(a.selectItem(kSubseriesCombo, 2));
        // The subseries' whole type id: 67 for subseries 3 of series 64.
        EXPECT_EQ(a.text(kRecordEdit),
                  "SERIES:78K0R<64>\r\nSUBSERIES:Kx3-L<67>\r\nMODULE:??\r\n"
                  "ROOM:<?>{?|?|?}\r\nPORTDEF:<?>\r\nBLOCKCOUNT:<?>\r\nBLOCKSIZE:<?>\r\nNOTE:()");
        // Choosing the placeholder rebuilds the template with an empty subseries name and id,
        // while the series line is kept.
        ASSERT_TRUE(a.selectItem(kSubseriesCombo, 0));
        EXPECT_NE(a.text(kRecordEdit).find("SUBSERIES:<>\r\n"), std::string::npos);

        // HCS12 (0xC0) and R8C (0x100): no template, the text stays.
        ASSERT_TRUE(a.typeText(kRecordEdit, "my text"));
        ASSERT_TRUE(a.selectItem(kSeriesCombo, 2));
        EXPECT_EQ(a.text(kRecordEdit), "my text");
        ASSERT_TRUE(a.selectItem(kSeriesCombo, 3));
        EXPECT_EQ(a.text(kRecordEdit), "my text");

        // Going back to a family that has a template overwrites the typed text. The series id is
        // the family base (32), while the subseries line keeps entry 33's own id. The 36
        // characters checked are exactly these two CRLF-terminated lines.
        ASSERT_TRUE(a.selectItem(kSeriesCombo, 0));
        EXPECT_EQ(a.text(kRecordEdit).substr(0, 36), "SERIES:78K0<32>\r\nSUBSERIES:Kx2<33>\r\n");
    });
}

// Four clicks give four boxes, in this order. The untouched template is rejected for its
// question-mark fields; the record typed as only a MODULE line fails; the full record is added;
// and the same record again is reported as already present.
TEST_F(AddModel, ManualAdditionMessages) {
    std::string filledTemplate;
    const bool added = run([&](HeadlessDialog& a) {
        ASSERT_TRUE(a.click(kManualRadio));
        ASSERT_TRUE(a.selectItem(kSeriesCombo, 1));
        ASSERT_TRUE(a.click(kAddRecordButton));  // the unchanged template
        ASSERT_TRUE(a.typeText(kRecordEdit, "MODULE:X\r\n"));
        ASSERT_TRUE(a.click(kAddRecordButton));
        ASSERT_TRUE(a.typeText(kRecordEdit, kRecord));
        ASSERT_TRUE(a.click(kAddRecordButton));
        ASSERT_TRUE(a.click(kAddRecordButton));
    });
    // A single success during the session is enough for run to report an addition, even though
    // other clicks failed.
    EXPECT_TRUE(added);
    EXPECT_EQ(boxes(),
              (Names{"请填写问号字段!!", "添加失败!!", "添加成功!!", "UPD78F1166已存在!!"}));
    ASSERT_EQ(list.size(), 1u) << "the record made the empty database its list";
    EXPECT_STREQ(list.head()->modelName, "UPD78F1166");
    // The stored type id is taken from the SUBSERIES line (65), not from the SERIES line (64).
    EXPECT_EQ(list.head()->typeId, 65);
}

// Closing the dialog without acting, and cancelling the file picker, both make run return false
// and show no message box. queueFileCancel makes the next file dialog answer with a cancel.
TEST_F(AddModel, NothingAddedReportsNoAddition) {
    EXPECT_FALSE(run([&](HeadlessDialog& a) { EXPECT_TRUE(a.closeBox()); }));
    backend.queueFileCancel();
    EXPECT_FALSE(run([&](HeadlessDialog& a) { ASSERT_TRUE(a.click(kChooseFilesButton)); }));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(AddModel, ImportFromFiles) {
    // A database whose models the list holds already, the three sample
    // parameter files, a name of another kind after a good file, and a
    // missing parameter file.
    list = listOf(kDatabase);
    // The upper-case .CPS extension is still read as a database; its five models are counted as
    // already present below.
    const std::string cps = dir.file("known.CPS");
    ASSERT_EQ(writeFileAtomic(cps, kDatabase), FileOk);
    const std::string other = dir.file("R5F100LF.pr5.txt");
    ASSERT_EQ(writeFileAtomic(other, "FNAME=R5F100LF\r\nBLKNUM=8\r\nBLK=1, 0x0 0x3FF 8\r\n"),
              FileOk);
    // The table is replaced before run, because run passes the member as it stands at that moment.
    table = tableOf(kTable);
    backend.queueFileAnswers(
        {cps, sample("R5F100LF.pr5"), other, sample("R5F10266.pr5"), dir.file("gone.prm")});
    const bool added = run([&](HeadlessDialog& a) { ASSERT_TRUE(a.click(kChooseFilesButton)); });
    EXPECT_TRUE(added);
    ASSERT_EQ(backend.fileDialogs().size(), 1u);
    EXPECT_EQ(backend.fileDialogs()[0].kind, ui::FileDialogKind::OpenMany);
    // The open dialog allows several files to be picked and offers a single filter covering the
    // three extensions.
    EXPECT_EQ(backend.fileDialogs()[0].filter,
              "Config Files (*.prm; *.pr5; *.cps)|*.prm; *.pr5; *.cps||");
    EXPECT_EQ(boxes(), (Names{"成功加载2\r\n已存在5\r\n加载失败2"}));
    // The two new models are appended after the five existing ones, in the order their files were
    // given.
    EXPECT_EQ(list.size(), 7u);
    EXPECT_STREQ(list.at(5)->modelName, "R5F100LF");
    EXPECT_STREQ(list.at(6)->modelName, "R5F10266");
}

// A run whose import finds only known models still shows the counts box, but reports no addition
// because the loaded count is zero.
TEST_F(AddModel, ImportingOnlyKnownModelsAddsNothing) {
    list = listOf(kDatabase);
    const std::string cps = dir.file("known.cps");
    ASSERT_EQ(writeFileAtomic(cps, kDatabase), FileOk);
    backend.queueFileAnswers({cps});
    EXPECT_FALSE(run([&](HeadlessDialog& a) { ASSERT_TRUE(a.click(kChooseFilesButton)); }));
    EXPECT_EQ(boxes(), (Names{"成功加载0\r\n已存在5\r\n加载失败0"}));
    EXPECT_EQ(list.size(), 5u);
}

TEST_F(AddModel, ParameterFileNamesAreStoredUpperCased) {
    // The file name is given in mixed case as uPD78F0512, and the model is stored upper-cased.
    backend.queueFileAnswers({sample("uPD78F0512.prm")});
    EXPECT_TRUE(run([&](HeadlessDialog& a) { ASSERT_TRUE(a.click(kChooseFilesButton)); }));
    EXPECT_EQ(boxes(), (Names{"成功加载1\r\n已存在0\r\n加载失败0"}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list.head()->modelName, "UPD78F0512");
}

// This calls the import directly, without the dialog. The missing file counts as one failure. The
// damaged database still contributes its five good records, and its extra broken record is the
// second failure. Because the list starts empty, nothing is counted as present.
TEST_F(AddModel, UnreadableDatabaseAndDroppedRecordsCountAsFailed) {
    const std::string damaged = dir.file("damaged.cps");
    ASSERT_EQ(writeFileAtomic(damaged, std::string(kDatabase) + "[MODULE:BROKEN\r\n]\r\n"), FileOk);
    const ImportCounts n =
        importModelFiles(list, tableOf(kTable), {dir.file("missing.cps"), damaged});
    EXPECT_EQ(n.loaded, 5);
    EXPECT_EQ(n.present, 0);
    EXPECT_EQ(n.failed, 2);
}

}  // namespace
}  // namespace bx::chipdb::test
