/*
 * Adds chip models from files to a chip list and reports the outcome. importModelFiles picks a
 * reader by each path's lower-cased extension: .cps files go through loadChipDatabase and can give
 * many records, while .prm and .pr5 files go through the parameter-file importers and give one
 * record. Every record then passes through addModelRecord, which decides whether it is added or
 * counted as present. Every failure is kept as one line of text in the returned counts.
 */
#include "chipdb/model_files.h"

#include <cstdio>

#include "chipdb/chip_database.h"
#include "chipdb/model_import.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace bx::chipdb {

namespace {

// The file name's extension in lower case ("" when it has none).
std::string extensionOf(const std::string& path) {
    // Only the base name is searched, so a dot in a directory name never counts. "Chips.V2.CPS"
    // gives "cps", and a name ending in "." gives "".
    const std::string name = baseName(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

}  // namespace

// An empty list takes the record directly. Otherwise appendUniqueChip decides, and only its result
// 1 counts as added.
bool addModelRecord(ChipList& list, std::unique_ptr<ChipRecord> record) {
    if (list.empty()) {
        list.append(std::move(record));
        return true;
    }
    return appendUniqueChip(list, std::move(record)) == 1;
}

std::string droppedRecordText(const std::string& file, const DroppedChipRecord& d) {
    std::string text = file + ":" + std::to_string(d.line) + ": ";
    if (!d.model.empty()) text += d.model + ": ";
    text += d.reason;
    if (d.fieldLine > 0 && d.fieldLine != d.line)
        text += " (line " + std::to_string(d.fieldLine) + ")";
    return text;
}

ImportCounts importModelFiles(ChipList& list, const FamilyTable& table,
                              const std::vector<std::string>& paths) {
    ImportCounts n;
    auto failed = [&n](std::string why) {
        ++n.failed;
        n.failures.push_back(std::move(why));
    };
    for (const std::string& path : paths) {
        const std::string ext = extensionOf(path);
        if (ext == "cps") {
            ChipList file;
            ChipLoadReport report;
            if (loadChipDatabase(path, true, &file, &report) != ChipDbOk) {
                // When fileProblem has no text, a generic reason naming the path is used instead.
                failed(fileProblem().empty() ? path + ": cannot be read" : fileProblem());
                continue;
            }
            // Each record the .cps file refuses counts as one failure, before its loaded records
            // are added.
            for (const DroppedChipRecord& d : report.dropped) failed(droppedRecordText(path, d));
            for (auto& record : file.release()) {
                if (addModelRecord(list, std::move(record)))
                    ++n.loaded;
                else
                    ++n.present;
            }
            continue;
        }
        std::unique_ptr<ChipRecord> record;
        // Preset so that an unknown extension, for which no importer runs and the record stays
        // null, fails with this text. The importers replace it with their own reason.
        std::string why = "not a .cps, .prm or .pr5 file";
        if (ext == "prm")
            record = importPrmFile(path, table, &why);
        else if (ext == "pr5")
            record = importPr5File(path, table, &why);
        if (!record)
            failed(path + ": " + why);
        else if (addModelRecord(list, std::move(record)))
            ++n.loaded;
        else
            ++n.present;
    }
    return n;
}

std::string importCountsText(const ImportCounts& c) {
    char text[96];
    // The three counts are separated by CR LF. The buffer bounds the text, and snprintf cuts
    // anything longer.
    std::snprintf(text, sizeof text, "成功加载%d\r\n已存在%d\r\n加载失败%d", c.loaded, c.present,
                  c.failed);
    return text;
}

}  // namespace bx::chipdb
