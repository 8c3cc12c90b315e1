// Windows file-dialog filter text ("Desc|*.a;*.b|Desc2|*.c||") taken apart
// and rewritten for Qt ("Desc (*.a *.b);;Desc2 (*.c)").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bx::ui {

struct FileFilter {
    std::string description;
    std::vector<std::string> patterns;  // "*.hex", blanks trimmed
};

// Pairs of description and pattern list; a description without its pattern
// list is dropped; patterns are separated by ";" and blanks.
std::vector<FileFilter> parseWindowsFilter(std::string_view filter);

// One Qt name filter per pair: the description, then the patterns in
// parentheses (Qt reads the last parenthesised part); joined with ";;".
std::string qtNameFilters(const std::vector<FileFilter>& filters);

// Whether a file name matches one of the patterns ("*" and "?" wildcards,
// letter case ignored, as on Windows).
bool matchesFilter(const FileFilter& filter, std::string_view fileName);

}  // namespace bx::ui
