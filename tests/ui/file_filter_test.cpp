/*
 * Checks how Windows-style filter strings (alternating description and pattern fields split by '|'
 * and ended by '||') become Qt name filters joined by ";;", and checks that file-name matching
 * against a parsed filter ignores letter case.
 */
#include "ui/file_filter.h"

#include <gtest/gtest.h>

namespace bx::ui {
namespace {

TEST(FileFilter, TheProgramsFilterStringsBecomeQtNameFilters) {
    struct Case {
        const char* windows;
        const char* qt;
    } cases[] = {
        {"Prog Files (*.hex)|*.hex||", "Prog Files (*.hex) (*.hex)"},
        {"Fireware Files (*.binbx)|*.binbx; *.hex|Prog File (*.hex)|*.hex||",
         "Fireware Files (*.binbx) (*.binbx *.hex);;Prog File (*.hex) (*.hex)"},
        {"Data Files (*.hex;*.hxf;*hxb;*s19;*mot;*.bin)|*.hex; *.hxf; *.hxb; *.s19; *.mot; "
         "*.bin|Hex Files (*.hex; *.hxf; *.hxb)|*.hex; *.hxf; *.hxb|Mot Files (*.mot; "
         "*.s19)|*.mot; *.s19||",
         "Data Files (*.hex;*.hxf;*hxb;*s19;*mot;*.bin) (*.hex *.hxf *.hxb *.s19 *.mot *.bin);;"
         "Hex Files (*.hex; *.hxf; *.hxb) (*.hex *.hxf *.hxb);;"
         "Mot Files (*.mot; *.s19) (*.mot *.s19)"},
        {"Config Files (*.prm; *.pr5; *.cps)|*.prm; *.pr5; *.cps||",
         "Config Files (*.prm; *.pr5; *.cps) (*.prm *.pr5 *.cps)"},
        {"", ""},
        {"No patterns|", ""},
    };
    // Descriptions are kept verbatim, even when they contain their own parentheses. Patterns are
    // split on ';', trimmed, and put space-separated in parentheses. An empty string, or a
    // description without a pattern field, yields no filter at all.
    for (const Case& c : cases) EXPECT_EQ(qtNameFilters(parseWindowsFilter(c.windows)), c.qt);
}

TEST(FileFilter, MatchingIgnoresLetterCaseAsWindowsDoes) {
    // '?' stands for one character, so "*.h?f" takes ".hxf", and "*.*" takes even a name without a
    // dot, as "Makefile" shows.
    auto filters = parseWindowsFilter("Hex|*.hex;*.h?f|All|*.*||");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_TRUE(matchesFilter(filters[0], "CODE.HEX"));
    EXPECT_TRUE(matchesFilter(filters[0], "a.hxf"));
    // A pattern must cover the whole name: an extra letter after the extension, or a bare "hex"
    // with no dot, does not match.
    EXPECT_FALSE(matchesFilter(filters[0], "a.hexx"));
    EXPECT_FALSE(matchesFilter(filters[0], "hex"));
    EXPECT_TRUE(matchesFilter(filters[1], "Makefile"));
}

}  // namespace
}  // namespace bx::ui
