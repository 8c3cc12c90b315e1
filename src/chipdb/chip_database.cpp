#include "chipdb/chip_database.h"

#include <sys/stat.h>

#include <algorithm>

#include "chipdb/chip_text.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace bx::chipdb {

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kLineEnd = "\r\n";

std::string pathFor(std::string_view fileName, bool isFullPath) {
    return isFullPath ? std::string(fileName) : dataPath(fileName);
}

// The model name of a refused record, for the report.
std::string modelHint(std::string_view body) {
    const size_t at = body.find("MODULE:");
    if (at == npos) return {};
    const size_t end = body.find_first_of("\r\n", at + 7);
    return std::string(body.substr(at + 7, end == npos ? npos : end - at - 7));
}

// Just past the first line end ("\r\n", "\n" or a lone "\r"), npos when none.
size_t pastFirstLineEnd(std::string_view text) {
    const size_t at = text.find_first_of("\r\n");
    if (at == npos) return npos;
    return text.compare(at, 2, "\r\n") == 0 ? at + 2 : at + 1;
}

int linesBefore(std::string_view text, size_t at) {
    return static_cast<int>(
        std::count(text.begin(), text.begin() + std::min(at, text.size()), '\n'));
}

// A new record's bytes in the file's main encoding; UTF-8 when GBK cannot
// hold it or when its GBK bytes would read as UTF-8.
std::string encodeNewRecord(const ChipRecord& r, FileEncoding encoding) {
    std::string text;
    formatChipRecord(r, text);
    if (encoding == FileEncoding::Utf8) return text;
    bool lossy = false;
    std::string gbk = utf8ToGbk(text, &lossy);
    if (lossy || (gbk != text && isValidUtf8(gbk))) return text;
    return gbk;
}

}  // namespace

void readChipDatabase(std::string_view bytes, ChipList* out, ChipLoadReport* report) {
    *out = ChipList();
    auto file = std::make_shared<ChipFileText>();
    file->bytes = std::string(bytes);
    file->pieces = splitChipFile(file->bytes);
    file->loaded.assign(file->pieces.size(), false);
    out->encoding = majorityEncoding(file->bytes, file->pieces);

    std::string text;
    for (size_t i = 0; i < file->pieces.size(); ++i) {
        const ChipFilePiece& p = file->pieces[i];
        if (!p.record) continue;
        std::string reason;
        size_t failedAt = npos;
        const bool decoded = decodeChipPiece(file->piece(i), p.encoding, &text);
        const bool closed = text.size() >= 2 && text.back() == ']';
        const std::string_view body =
            std::string_view(text).substr(1, text.size() - (closed ? 2 : 1));
        std::unique_ptr<ChipRecord> record;
        std::vector<ChipValueCut> cuts;
        if (!decoded)
            reason = "holds bytes that are neither UTF-8 nor GBK text";
        else if (p.problem)
            reason = p.problem;
        else
            record = parseChipRecord(body, &reason, &failedAt, &cuts);
        if (record) {
            out->append(std::move(record), static_cast<int32_t>(i));
            file->loaded[i] = true;
            if (report && !cuts.empty()) {
                std::string notes;
                for (const ChipValueCut& c : cuts) notes += (notes.empty() ? "" : ", ") + c.note;
                report->cut.push_back({p.line, modelHint(body), std::move(notes),
                                       p.line + linesBefore(body, cuts[0].at)});
            }
        } else if (report) {
            const int fieldLine = failedAt == npos ? 0 : p.line + linesBefore(body, failedAt);
            report->dropped.push_back({p.line, modelHint(body), std::move(reason), fieldLine});
        }
    }
    out->source = std::move(file);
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
        text += kLineEnd;
    }
    return text;
}

std::string chipDatabaseBytes(const ChipList& list) {
    static const ChipFileText kNoFile;
    const ChipFileText& file = list.source ? *list.source : kNoFile;
    const size_t n = file.pieces.size();

    // Where each new record goes: after the loaded record it follows in the
    // list, else before the loaded record it precedes, else at the end.
    std::vector<std::vector<size_t>> after(n), before(n);
    std::vector<size_t> atEnd, leading;  // list indices
    std::vector<bool> held(n, false);
    int32_t previous = kNewChipRecord;
    for (size_t i = 0; i < list.size(); ++i) {
        const int32_t origin = list.origin(i);
        if (origin >= 0 && static_cast<size_t>(origin) < n) {
            held[origin] = true;
            before[origin].insert(before[origin].end(), leading.begin(), leading.end());
            leading.clear();
            previous = origin;
        } else if (previous >= 0) {
            after[previous].push_back(i);
        } else {
            leading.push_back(i);
        }
    }
    atEnd = std::move(leading);

    std::string out;
    out.reserve(file.bytes.size() + 4096);
    auto put = [&](size_t i) { out += encodeNewRecord(*list.at(i), list.encoding); };
    for (size_t k = 0; k < n; ++k) {
        const std::string_view bytes = file.piece(k);
        if (!file.pieces[k].record) {
            out += bytes;
            continue;
        }
        for (size_t i : before[k]) {
            put(i);
            out += kLineEnd;
        }
        // A loaded record the list no longer holds was taken out on purpose.
        if (held[k] || !file.loaded[k]) out += bytes;
        const std::vector<size_t>& news = after[k];
        if (news.empty()) continue;
        // New records follow the rest of the record's last line.
        std::string_view tail;
        const size_t cut =
            k + 1 < n && !file.pieces[k + 1].record ? pastFirstLineEnd(file.piece(k + 1)) : npos;
        if (cut != npos) {
            const std::string_view gap = file.piece(++k);
            out += gap.substr(0, cut);
            tail = gap.substr(cut);
        } else {
            out += kLineEnd;
        }
        for (size_t i : news) {
            out += kLineEnd;
            put(i);
        }
        out += tail;
    }
    if (!atEnd.empty() && !out.empty() && out.back() != '\n' && out.back() != '\r') out += kLineEnd;
    for (size_t i : atEnd) {
        put(i);
        out += kLineEnd;
    }
    return out;
}

int saveChipDatabase(const ChipList& list, std::string_view fileName, bool isFullPath) {
    const std::string path = pathFor(fileName, isFullPath);
    // A list that was not loaded from a file (the file was missing or could
    // not be read) never replaces an existing file: what it holds would be lost.
    struct stat st;
    if (!list.source && lstat(path.c_str(), &st) == 0) return 0;
    return writeFileAtomic(path, chipDatabaseBytes(list)) == FileOk ? 1 : 0;
}

}  // namespace bx::chipdb
