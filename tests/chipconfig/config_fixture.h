// A small chip database and family table for the dialog tests, and the
// configuration dialog run on the headless backend.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chipdb/chip_database.h"
#include "chipdb/config/config_dialog.h"
#include "plugins/common/param_block.h"
#include "temp_dir.h"
#include "ui/headless/headless_backend.h"

namespace bx::chipdb::test {

// Quenby (template 148) serves RL78, Orvik (1004) 78K0S; RX100 has none.
inline const char kTable[] =
    "START\r\n"
    "SERIES_NAME(\"Quenby.dll\", 129, \"R5F100\", \"RL78\", \"G13\", 2)\r\n"
    "SERIES_NAME(\"Quenby.dll\", 130, \"R5F102\", \"RL78\", \"G12\", 2)\r\n"
    "SERIES_NAME(\"Orvik.dll\", 96, \"78F92\", \"78K0S\", \"\", 1)\r\n"
    "SERIES_NAME(\"\", 161, \"R5F511\", \"RX100\", \"RX111\", 5)\r\n";

// Five records: two RL78 chips of subseries 129, one of subseries 130, one 78K0S chip of series 96
// with no subseries, and one RX111 chip of subseries 161. The RX111 record gives its geometry
// through the FLASHSTARTBLOCK and DATAFLASHSTARTBLOCK keywords instead of BLOCKCOUNT and
// BLOCKSIZE. SetUp requires all five to load.
inline const char kDatabase[] =
    "[SERIES:RL78<128>\r\nSUBSERIES:G13<129>\r\nMODULE:R5F100LE\r\n"
    "ROOM:<2>{0|0|ffff||1|f1000|f1fff}\r\nPORTDEF:<2>\r\nBLOCKCOUNT:<64>\r\n"
    "BLOCKSIZE:<1024>\r\nNOTE:()\r\n]\r\n"
    "[SERIES:RL78<128>\r\nSUBSERIES:G13<129>\r\nMODULE:R5F100LA\r\n"
    "ROOM:<2>{0|0|3fff||1|f1000|f1fff}\r\nPORTDEF:<2>\r\nBLOCKCOUNT:<16>\r\n"
    "BLOCKSIZE:<1024>\r\nNOTE:()\r\n]\r\n"
    "[SERIES:RL78<128>\r\nSUBSERIES:G12<130>\r\nMODULE:R5F10268\r\n"
    "ROOM:<1>{0|0|1fff}\r\nPORTDEF:<2>\r\nBLOCKCOUNT:<8>\r\nBLOCKSIZE:<1024>\r\nNOTE:()\r\n]\r\n"
    "[SERIES:78K0S<96>\r\nSUBSERIES:<>\r\nMODULE:UPD78F9200\r\n"
    "ROOM:<1>{0|0|7ff}\r\nPORTDEF:<1>\r\nBLOCKCOUNT:<2>\r\nBLOCKSIZE:<1024>\r\nNOTE:()\r\n]\r\n"
    "[SERIES:RX100<160>\r\nSUBSERIES:RX111<161>\r\nMODULE:R5F51111\r\n"
    "ROOM:<1>{0|fff00000|ffffffff}\r\nPORTDEF:<5>\r\nFLASHSTARTBLOCK:<0>\r\n"
    "FLASHBLOCKCOUNT:<64>\r\nDATAFLASHSTARTBLOCK:<0>\r\nDATAFLASHBLOCKCOUNT:<8>\r\n"
    "NOTE:()\r\n]\r\n";

// A parse failure is only a non-fatal expectation that prints the parser's reason, and the table
// is still returned, so the test goes on with whatever entries were read.
inline FamilyTable tableOf(const std::string& text) {
    FamilyTable t;
    FamilyTableError error;
    EXPECT_EQ(parseFamilyTable(text, &t, &error), FamilyTableOk) << error.reason;
    return t;
}

// No load report is asked for, so a record that does not load simply goes missing; SetUp's size
// check is what notices it.
inline ChipList listOf(const std::string& text) {
    ChipList list;
    readChipDatabase(text, &list);
    return list;
}

class ConfigDialogTest : public testing::Test {
  protected:
    // Table and list are rebuilt for every test. The size check of 5 stops a test at once if an
    // edit to kDatabase makes a record fail to load.
    void SetUp() override {
        table = tableOf(kTable);
        list = listOf(kDatabase);
        ASSERT_EQ(list.size(), 5u);
    }

    // Runs the dialog with `script` acting on it; the result of the run.
    int run(const std::function<void(ui::HeadlessDialog&)>& script,
            const std::vector<uint8_t>* block = nullptr) {
        // Each run starts from a fresh dialog, so a second run in the same test inherits nothing
        // from the first. `current` and `customId` are passed as the test left them before the
        // call. The database path points into the temporary directory, so a save never reaches a
        // real file. The script is registered for the kConfigDialog modal before the dialog runs.
        dialog = ChipConfigDialog{};
        setup(dialog, &list, &table, current, block, customId);
        dialog.databasePath = dir.file("bxchip.cps");
        backend.onModal(kConfigDialog, script);
        return runChipConfigDialog(dialog, backend, nullptr);
    }

    ChipRecord* model(const char* name) { return findChipByModel(list, name); }
    ui::HeadlessDialog& summary() { return *backend.findDialog(kSummaryPage); }
    // These return null while the plug-in page has not been created. 148 and 1004 are the template
    // numbers given in the comment on kTable.
    ui::HeadlessDialog* quenbyPage() { return backend.findDialog(148); }
    ui::HeadlessDialog* orvikPage() { return backend.findDialog(1004); }
    // A missing item is reported as a non-fatal failure and returned as 0, so the test can go on.
    ui::TreeItem leaf(ui::HeadlessDialog& w, const char* name) {
        const ui::TreeItem item = w.findTreeItem(kChipTree, name);
        EXPECT_NE(item, 0) << name;
        return item;
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& b : backend.messageBoxes()) out.push_back(b.text);
        return out;
    }

    ui::HeadlessBackend backend;
    bx::test::TempDir dir;
    FamilyTable table;
    ChipList list;
    ChipRecord* current = nullptr;
    codedata::CustomIdSettings customId;
    ChipConfigDialog dialog;
};

// Reads the model name from the parameter block at kChipAt + ChipModelName. strnlen stops at
// kModelNameField, so a name that fills the whole field with no terminator is still read in full.
// The block must reach past the end of that field.
inline std::string modelOf(const std::vector<uint8_t>& block) {
    const char* name =
        reinterpret_cast<const char*>(block.data() + param::kChipAt + param::ChipModelName);
    return std::string(name, strnlen(name, param::kModelNameField));
}

}  // namespace bx::chipdb::test
