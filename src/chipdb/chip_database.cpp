#include "chipdb/chip_database.h"

#include <algorithm>

#include "chipdb/chip_text.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace bx::chipdb {

namespace {

constexpr size_t npos = std::string_view::npos;

std::string pathFor(std::string_view fileName, bool isFullPath) {
    return isFullPath ? std::string(fileName) : dataPath(fileName);
}

bool hasNonAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The model name of a refused record, for the report.
std::string modelHint(std::string_view body) {
    const size_t at = body.find("MODULE:");
    if (at == npos) return {};
    const size_t end = body.find_first_of("\r\n", at + 7);
    return std::string(body.substr(at + 7, end == npos ? npos : end - at - 7));
}

}  // namespace

void readChipDatabase(std::string_view bytes, ChipList* out, ChipLoadReport* report) {
    bool wasGbk = false;
    const std::string text = decodeTextFile(bytes, &wasGbk);
    *out = ChipList();
    out->encoding = wasGbk || !hasNonAscii(bytes) ? FileEncoding::Gbk : FileEncoding::Utf8;

    const std::string_view all = text;
    int line = 1;
    size_t counted = 0;  // line numbers are counted up to here
    auto lineAt = [&](size_t at) {
        line += static_cast<int>(std::count(all.begin() + counted, all.begin() + at, '\n'));
        counted = at;
        return line;
    };
    auto drop = [&](size_t open, std::string_view body, std::string reason) {
        if (report) report->dropped.push_back({lineAt(open), modelHint(body), std::move(reason)});
    };

    size_t open = all.find('[');
    while (open != npos) {
        const size_t close = all.find(']', open + 1);
        const std::string_view body = all.substr(open + 1, close == npos ? npos : close - open - 1);
        if (close == npos || legacyTextSize(all.data() + open, close - open) > kChipRecordTextMax) {
            drop(open, body,
                 close == npos ? "no ']' closes the record"
                               : "record longer than 1023 characters or its ']' is missing");
            if (close == npos) break;
            // Go on with the next record rather than lose the rest of the file.
            open = all.find('[', open + 1);
            continue;
        }
        std::string reason;
        if (auto record = parseChipRecord(body, &reason))
            out->append(std::move(record));
        else
            drop(open, body, reason);
        open = all.find('[', close + 1);
    }
}

int loadChipDatabase(std::string_view fileName, bool isFullPath, ChipList* out,
                     ChipLoadReport* report) {
    std::string bytes;
    if (readFile(pathFor(fileName, isFullPath), bytes) != FileOk) {
        *out = ChipList();
        return ChipDbCannotOpen;
    }
    readChipDatabase(bytes, out, report);
    return ChipDbOk;
}

std::string formatChipDatabase(const ChipList& list) {
    std::string text;
    for (const ChipRecord* r = list.head(); r; r = r->next) {
        formatChipRecord(*r, text);
        text += "\r\n";
    }
    return text;
}

int saveChipDatabase(const ChipList& list, std::string_view fileName, bool isFullPath) {
    const std::string text = formatChipDatabase(list);
    std::string bytes = text;
    if (list.encoding == FileEncoding::Gbk) {
        bool lossy = false;
        std::string gbk = utf8ToGbk(text, &lossy);
        if (!lossy) bytes = std::move(gbk);
    }
    return writeFileAtomic(pathFor(fileName, isFullPath), bytes) == FileOk ? 1 : 0;
}

}  // namespace bx::chipdb
