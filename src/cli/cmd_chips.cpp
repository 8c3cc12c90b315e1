// braxo-cli chips: lists the chip database in list order, checks a
// database file and names every record that would be dropped, or adds
// models from files as the add-model dialog does.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "chipdb/chip_database.h"
#include "chipdb/model_files.h"
#include "cli/commands.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace bx::cli {

namespace {

// Printed on --help and after every usage error, which exits with status 2.
const char kUsage[] =
    "usage: braxo-cli chips [FILTER]\n"
    "       braxo-cli chips --check FILE\n"
    "       braxo-cli chips --add FILE...\n"
    "\n"
    "Lists the models of bxchip.cps in the data directory in list order: series,\n"
    "subseries, model and memory regions (type:start-end, hexadecimal; type 0 code\n"
    "flash, 1 data flash, 3 EEPROM). FILTER keeps the models whose name, series or\n"
    "subseries contains it, letters compared in upper case as the configuration\n"
    "dialog's search box does.\n"
    "\n"
    "  --check FILE  reads a database file and reports each record that does not\n"
    "                load, with its line and the reason, and each record that loads\n"
    "                with a number wider than its field (only its low bits are\n"
    "                used); exit status 1 when there is any of either\n"
    "  --add FILE... adds the models of .cps, .prm and .pr5 files to bxchip.cps as\n"
    "                the add-model dialog does (names already present are kept),\n"
    "                prints how many were added, already present and failed, each\n"
    "                failure with its reason, and rewrites bxchip.cps changing\n"
    "                nothing but the new records; exit status 1 when any failed\n";

// Only a to z change, as the configuration dialog's search does.
std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The filter must already be upper case. Null names are skipped, and an empty filter shows every
// record.
bool matches(const chipdb::ChipRecord& r, const std::string& filter) {
    if (filter.empty()) return true;
    for (const char* text : {r.modelName, r.seriesName, r.subseriesName})
        if (text && upperAscii(text).find(filter) != std::string::npos) return true;
    return false;
}

void printRecord(const chipdb::ChipRecord& r) {
    // Fixed-width columns for series, subseries and model, with "-" when the record has no
    // subseries. Names pass through escapeControls before printing.
    std::printf("%-8s %-6s %-14s", escapeControls(r.seriesName).c_str(),
                escapeControls(r.subseriesName ? r.subseriesName : "-").c_str(),
                escapeControls(r.modelName).c_str());
    for (int k = 0; k < chipdb::chipRegionCount(r); ++k) {
        const chipdb::ChipRegion region = chipdb::chipRegion(r, k);
        // Each region is printed as type:start-end in hexadecimal, for example " 0:0-FFFF".
        std::printf(" %u:%X-%X", unsigned(region.type), region.start, region.end);
    }
    std::printf("\n");
}

void printDropped(const std::string& path, const chipdb::DroppedChipRecord& d) {
    std::fprintf(stderr, "%s\n", escapeControls(chipdb::droppedRecordText(path, d)).c_str());
}

int check(const std::string& path) {
    chipdb::ChipList list;
    chipdb::ChipLoadReport report;
    if (chipdb::loadChipDatabase(path, true, &list, &report) != chipdb::ChipDbOk) {
        std::fprintf(stderr, "braxo-cli chips: cannot read %s\n", path.c_str());
        return 1;
    }
    for (const chipdb::DroppedChipRecord& d : report.dropped) printDropped(path, d);
    // Taken by value, so the prefixed reason changes only the printed copy, not the report.
    for (chipdb::DroppedChipRecord d : report.cut) {
        d.reason = "loaded with a value cut: " + d.reason;
        printDropped(path, d);
    }
    std::printf("%zu records loaded, %zu dropped", list.size(), report.dropped.size());
    if (!report.cut.empty()) std::printf(", %zu with values cut to their field", report.cut.size());
    std::printf("\n");
    // Status 0 only when every record loaded and no value was cut.
    return report.dropped.empty() && report.cut.empty() ? 0 : 1;
}

int list(const std::string& filterText) {
    const std::string path = dataPath("bxchip.cps");
    chipdb::ChipList chips;
    chipdb::ChipLoadReport report;
    if (chipdb::loadChipDatabase(path, true, &chips, &report) != chipdb::ChipDbOk) {
        std::fprintf(stderr, "braxo-cli chips: cannot read the chip database %s\n", path.c_str());
        return 1;
    }
    // Dropped records only give a warning. The records that did load are still listed.
    if (!report.dropped.empty())
        std::fprintf(stderr,
                     "braxo-cli chips: %zu records of %s do not load (see 'braxo-cli chips "
                     "--check %s')\n",
                     report.dropped.size(), path.c_str(), path.c_str());
    const std::string filter = upperAscii(filterText);
    int shown = 0;
    for (const chipdb::ChipRecord* r = chips.head(); r; r = r->next) {
        if (!matches(*r, filter)) continue;
        printRecord(*r);
        ++shown;
    }
    // An empty result fails only under a filter. An empty database without a filter exits 0.
    if (shown == 0 && !filter.empty()) {
        std::fprintf(stderr, "braxo-cli chips: no model matches '%s'\n", filterText.c_str());
        return 1;
    }
    return 0;
}

int add(const std::vector<std::string>& files) {
    std::string why;
    chipdb::FamilyTable table;
    // The family table is read first because the importers match device names against its keys and
    // the list is sorted by it before saving.
    if (!chipdb::readFamilyTableFile(dataPath("bx.ini"), &table, &why)) {
        std::fprintf(stderr, "braxo-cli chips: %s\n", why.c_str());
        return 1;
    }
    const std::string path = dataPath("bxchip.cps");
    chipdb::ChipList chips;
    // A missing database starts empty, as in the window; one that exists
    // but cannot be read is never replaced.
    std::error_code error;
    // A failed load counts as an empty start only when the file does not exist. The error_code
    // overload of exists reports problems without throwing.
    if (chipdb::loadChipDatabase(path, true, &chips) != chipdb::ChipDbOk &&
        std::filesystem::exists(path, error)) {
        std::fprintf(stderr, "braxo-cli chips: cannot read the chip database %s\n", path.c_str());
        return 1;
    }
    const chipdb::ImportCounts counts = chipdb::importModelFiles(chips, table, files);
    for (const std::string& failure : counts.failures)
        std::fprintf(stderr, "%s\n", escapeControls(failure).c_str());
    std::printf("added %d, already present %d, failed %d\n", counts.loaded, counts.present,
                counts.failed);
    // The database is sorted and rewritten only when something was added. A run with only present
    // or failed models leaves the file untouched.
    if (counts.loaded > 0) {
        chipdb::sortChipList(chips, table);
        if (!chipdb::saveChipDatabase(chips, path, true)) {
            std::fprintf(stderr, "braxo-cli chips: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    // Status 1 when any file or record failed, even if other models were added and saved.
    return counts.failed == 0 ? 0 : 1;
}

}  // namespace

int runChips(int argc, char** argv) {
    // Options are recognised only as the first argument.
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("%s", kUsage);
        return 0;
    }
    if (argc >= 2 && !std::strcmp(argv[1], "--check")) {
        if (argc != 3) {
            std::fprintf(stderr, "braxo-cli chips: --check needs one FILE\n\n%s", kUsage);
            return 2;
        }
        return check(argv[2]);
    }
    if (argc >= 2 && !std::strcmp(argv[1], "--add")) {
        if (argc < 3) {
            std::fprintf(stderr, "braxo-cli chips: --add needs at least one FILE\n\n%s", kUsage);
            return 2;
        }
        return add(std::vector<std::string>(argv + 2, argv + argc));
    }
    // Any other use takes at most one argument, which must not start with '-', and that argument
    // becomes the filter.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "braxo-cli chips: unexpected arguments\n\n%s", kUsage);
        return 2;
    }
    return list(argc == 2 ? argv[1] : "");
}

}  // namespace bx::cli
