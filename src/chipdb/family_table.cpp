/*
 * Reads the family table text. After the first START, each SERIES_NAME begins an entry whose
 * fields EntryReader reads in a fixed order without looking past the next SERIES_NAME. An entry
 * holds a quoted plug-in file name, a type id between commas, three quoted strings and a port
 * definition that ends at ')'. Any bad entry clears everything read so far and reports the line of
 * its key. readFamilyTableFile adds file reading and decoding, and findFamilyEntry looks entries
 * up by type id.
 */
#include "chipdb/family_table.h"

#include <algorithm>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace bx::chipdb {

namespace {

constexpr std::string_view kStart = "START";
constexpr std::string_view kEntryKey = "SERIES_NAME";
constexpr size_t kNumberMax = 63;
// Size limit passed to readFile: 16 << 20 = 16,777,216 bytes.
constexpr size_t kSettingsMaxBytes = 16u << 20;

int lineOf(std::string_view text, size_t at) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Walks one entry between `at` and `limit` (the next entry's key or the end).
struct EntryReader {
    std::string_view text;
    size_t at;
    size_t limit;
    std::string reason;

    // Both quotes must lie before limit, and the value may not hold CR or LF. On success at moves
    // past the closing quote, so the next field is searched after it.
    std::optional<std::string> quoted(const char* what) {
        const size_t open = text.find('"', at);
        if (open == std::string_view::npos || open >= limit) {
            reason = std::string("missing ") + what;
            return std::nullopt;
        }
        const size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos || close >= limit) {
            reason = std::string("missing closing quote of ") + what;
            return std::nullopt;
        }
        const std::string_view value = text.substr(open + 1, close - open - 1);
        if (value.find_first_of("\r\n") != std::string_view::npos) {
            reason = std::string("line break inside ") + what;
            return std::nullopt;
        }
        at = close + 1;
        return std::string(value);
    }

    // After the next comma, the digits up to `end` (other characters skipped).
    std::optional<uint32_t> number(char end, uint32_t max, const char* what) {
        const size_t comma = text.find(',', at);
        if (comma == std::string_view::npos || comma >= limit) {
            reason = std::string("missing comma before ") + what;
            return std::nullopt;
        }
        const size_t stop = text.find(end, comma + 1);
        if (stop == std::string_view::npos || stop >= limit) {
            reason = std::string("missing '") + end + "' after " + what;
            return std::nullopt;
        }
        const std::string_view field = text.substr(comma + 1, stop - comma - 1);
        // The 63-character limit counts every character between the comma and the end mark, not
        // only digits.
        if (field.size() > kNumberMax) {
            reason = std::string(what) + " longer than 63 characters";
            return std::nullopt;
        }
        // The value is checked against max after each digit, so it fails before the 64-bit sum can
        // overflow. Example with max 255: the field 1a2 reads 12, and 300 fails at its third
        // digit.
        uint64_t value = 0;
        bool anyDigit = false;
        for (char c : field) {
            if (c < '0' || c > '9') continue;
            anyDigit = true;
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > max) {
                reason = std::string(what) + " above " + std::to_string(max);
                return std::nullopt;
            }
        }
        if (!anyDigit) {
            reason = std::string(what) + " has no digits";
            return std::nullopt;
        }
        at = stop + 1;
        return static_cast<uint32_t>(value);
    }
};

}  // namespace

// out is cleared at the start and again on every failure, so it never holds a partial table.
int parseFamilyTable(std::string_view text, FamilyTable* out, FamilyTableError* error) {
    out->entries.clear();
    auto fail = [&](int code, int line, std::string reason) {
        out->entries.clear();
        if (error) *error = {line, std::move(reason)};
        return code;
    };
    const size_t start = text.find(kStart);
    if (start == std::string_view::npos) return fail(FamilyTableNoStart, 0, "no START marker");

    // SERIES_NAME text before START is ignored.
    size_t key = text.find(kEntryKey, start + kStart.size());
    if (key == std::string_view::npos)
        return fail(FamilyTableNoEntry, lineOf(text, start), "no SERIES_NAME entry after START");

    while (key != std::string_view::npos) {
        // The next key bounds this entry, so a missing field is never taken from the following
        // entry.
        const size_t nextKey = text.find(kEntryKey, key + kEntryKey.size());
        EntryReader r{text,
                      key + kEntryKey.size(),
                      nextKey == std::string_view::npos ? text.size() : nextKey,
                      {}};
        FamilyEntry e;
        auto plugin = r.quoted("plug-in file name");
        // Each read runs only if the one before succeeded, so portDef is empty whenever any field
        // failed and r.reason names the first failure.
        auto typeId = plugin ? r.number(',', 0xFFFF, "type id") : std::nullopt;
        auto importKey = typeId ? r.quoted("import key") : std::nullopt;
        auto series = importKey ? r.quoted("series name") : std::nullopt;
        auto subseries = series ? r.quoted("subseries name") : std::nullopt;
        auto portDef = subseries ? r.number(')', 255, "port definition") : std::nullopt;
        if (!portDef) return fail(FamilyTableBadEntry, lineOf(text, key), r.reason);
        e.pluginFile = std::move(*plugin);
        e.typeId = static_cast<uint16_t>(*typeId);
        e.importKey = std::move(*importKey);
        e.seriesName = std::move(*series);
        e.subseriesName = std::move(*subseries);
        e.defaultPortDef = static_cast<uint8_t>(*portDef);
        out->entries.push_back(std::move(e));
        // The search resumes after the ')' that ended this entry, so any text between it and the
        // next key is skipped.
        key = text.find(kEntryKey, r.at);
    }
    return FamilyTableOk;
}

// A read failure reports fileProblem(). A parse failure reports the path, the line when it is
// above 0 (START missing gives 0), and the reason, as in path:12: missing comma before type id.
bool readFamilyTableFile(const std::string& path, FamilyTable* out, std::string* why) {
    out->entries.clear();
    std::string bytes;
    if (readFile(path, bytes, kSettingsMaxBytes) != FileOk) {
        if (why) *why = fileProblem();
        return false;
    }
    FamilyTableError error;
    if (parseFamilyTable(decodeTextFile(bytes), out, &error) != FamilyTableOk) {
        if (why)
            *why = path + (error.line > 0 ? ":" + std::to_string(error.line) : std::string()) +
                   ": " + error.reason;
        return false;
    }
    return true;
}

// The first entry with this type id in table order, or null; later entries with the same id are
// never returned.
const FamilyEntry* findFamilyEntry(const FamilyTable& table, uint16_t typeId) {
    for (const FamilyEntry& e : table.entries)
        if (e.typeId == typeId) return &e;
    return nullptr;
}

}  // namespace bx::chipdb
