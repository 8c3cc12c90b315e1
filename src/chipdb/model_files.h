// Adding models from files, as the add-model dialog's file mode and
// "braxo-cli chips --add" do: database files (.cps) and device parameter
// files (.prm, .pr5), each model added unless its name is taken.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chipdb/chip_list.h"
#include "chipdb/family_table.h"

namespace bx::chipdb {

// Adds a record: it becomes the list when the list is empty, else it is
// appended unless its model name is taken. True when it was added.
bool addModelRecord(ChipList& list, std::unique_ptr<ChipRecord> record);

struct ImportCounts {
    int loaded = 0, present = 0, failed = 0;
    // One line per failure: "FILE: reason" or, for a record of a .cps
    // file, "FILE:LINE: MODEL: reason".
    std::vector<std::string> failures;
};

// Imports the files in order into the list. A .cps file's records are each
// added, present or failed (a record that does not load fails); a .prm or
// .pr5 file gives one record or fails; an unreadable file and a file of
// another kind fail.
ImportCounts importModelFiles(ChipList& list, const FamilyTable& table,
                              const std::vector<std::string>& paths);

// "成功加载%d\r\n已存在%d\r\n加载失败%d".
std::string importCountsText(const ImportCounts& counts);

// A refused database record as one line: "FILE:LINE: MODEL: reason", with
// " (line N)" when the refused field stands on another line.
struct DroppedChipRecord;
std::string droppedRecordText(const std::string& file, const DroppedChipRecord& d);

}  // namespace bx::chipdb
