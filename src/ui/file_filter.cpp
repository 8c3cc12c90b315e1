/*
 * Splits Windows filter text at '|' into description and pattern pairs. The pairs can be rewritten
 * as a Qt name filter string, and file names can be matched against one pair's patterns without
 * regard to letter case.
 */
#include "ui/file_filter.h"

#include <cctype>

namespace bx::ui {

namespace {

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// A greedy matcher that backtracks to the last '*': on a mismatch, the star absorbs one more name
// character and matching resumes just after it. For "*.hex" against "a.hex", 'a' fails against
// '.', the star takes it, and ".hex" then matches from n = 1.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::vector<FileFilter> parseWindowsFilter(std::string_view filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The '<=' keeps the empty piece after a final bar. For example, "A|*.a||" splits into "A",
    // "*.a", "" and "", and that trailing empty pair ends the loop below.
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string_view::npos) bar = filter.size();
        parts.push_back(std::string(filter.substr(start, bar - start)));
        start = bar + 1;
    }
    std::vector<FileFilter> out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f;
        f.description = trim(parts[i]);
        std::string list = parts[i + 1];
        size_t s = 0;
        while (s < list.size()) {
            // Semicolons, spaces and tabs all separate patterns, and runs of them yield no empty
            // patterns.
            size_t e = list.find_first_of("; \t", s);
            if (e == std::string::npos) e = list.size();
            if (e > s) f.patterns.push_back(list.substr(s, e - s));
            s = e + 1;
        }
        if (f.description.empty() && f.patterns.empty()) break;  // the closing "||"
        // A description with no patterns is skipped, and later pairs are still read.
        if (f.patterns.empty()) continue;
        out.push_back(std::move(f));
    }
    return out;
}

std::string qtNameFilters(const std::vector<FileFilter>& filters) {
    std::string out;
    for (const FileFilter& f : filters) {
        if (!out.empty()) out += ";;";
        // An empty description is replaced by the first pattern, giving for example "*.bin
        // (*.bin)".
        out += f.description.empty() ? f.patterns.front() : f.description;
        out += " (";
        for (size_t i = 0; i < f.patterns.size(); ++i) {
            if (i) out += ' ';
            out += f.patterns[i];
        }
        out += ')';
    }
    return out;
}

bool matchesFilter(const FileFilter& filter, std::string_view fileName) {
    for (const std::string& p : filter.patterns) {
        // "*.*" means every file on Windows, names without a dot included.
        if (p == "*.*" || wildcardMatch(p, fileName)) return true;
    }
    return false;
}

}  // namespace bx::ui
