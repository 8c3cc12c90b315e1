// braxo-cli chips: lists the chip database in list order, or checks a
// database file and names every record that would be dropped.
#include <cstdio>
#include <cstring>
#include <string>

#include "chipdb/chip_database.h"
#include "cli/commands.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace bx::cli {

namespace {

const char kUsage[] =
    "usage: braxo-cli chips [FILTER]\n"
    "       braxo-cli chips --check FILE\n"
    "\n"
    "Lists the models of bxchip.cps in the data directory in list order: series,\n"
    "subseries, model and memory regions (type:start-end, hexadecimal; type 0 code\n"
    "flash, 1 data flash, 3 EEPROM). FILTER keeps the models whose name, series or\n"
    "subseries contains it, letters compared in upper case as the configuration\n"
    "dialog's search box does.\n"
    "\n"
    "  --check FILE  reads a database file and reports each record that does not\n"
    "                load, with its line and the reason; exit status 1 when any\n";

// Only a to z change, as the configuration dialog's search does.
std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool matches(const chipdb::ChipRecord& r, const std::string& filter) {
    if (filter.empty()) return true;
    for (const char* text : {r.modelName, r.seriesName, r.subseriesName})
        if (text && upperAscii(text).find(filter) != std::string::npos) return true;
    return false;
}

void printRecord(const chipdb::ChipRecord& r) {
    std::printf("%-8s %-6s %-14s", escapeControls(r.seriesName).c_str(),
                escapeControls(r.subseriesName ? r.subseriesName : "-").c_str(),
                escapeControls(r.modelName).c_str());
    for (int k = 0; k < chipdb::chipRegionCount(r); ++k) {
        const chipdb::ChipRegion region = chipdb::chipRegion(r, k);
        std::printf(" %u:%X-%X", unsigned(region.type), region.start, region.end);
    }
    std::printf("\n");
}

void printDropped(const std::string& path, const chipdb::DroppedChipRecord& d) {
    std::fprintf(stderr, "%s:%d: %s%s%s\n", escapeControls(path).c_str(), d.line,
                 escapeControls(d.model).c_str(), d.model.empty() ? "" : ": ",
                 escapeControls(d.reason).c_str());
}

int check(const std::string& path) {
    chipdb::ChipList list;
    chipdb::ChipLoadReport report;
    if (chipdb::loadChipDatabase(path, true, &list, &report) != chipdb::ChipDbOk) {
        std::fprintf(stderr, "braxo-cli chips: cannot read %s\n", path.c_str());
        return 1;
    }
    for (const chipdb::DroppedChipRecord& d : report.dropped) printDropped(path, d);
    std::printf("%zu records loaded, %zu dropped\n", list.size(), report.dropped.size());
    return report.dropped.empty() ? 0 : 1;
}

int list(const std::string& filterText) {
    const std::string path = dataPath("bxchip.cps");
    chipdb::ChipList chips;
    chipdb::ChipLoadReport report;
    if (chipdb::loadChipDatabase(path, true, &chips, &report) != chipdb::ChipDbOk) {
        std::fprintf(stderr, "braxo-cli chips: cannot read the chip database %s\n", path.c_str());
        return 1;
    }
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
    if (shown == 0 && !filter.empty()) {
        std::fprintf(stderr, "braxo-cli chips: no model matches '%s'\n", filterText.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int runChips(int argc, char** argv) {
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
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "braxo-cli chips: unexpected arguments\n\n%s", kUsage);
        return 2;
    }
    return list(argc == 2 ? argv[1] : "");
}

}  // namespace bx::cli
