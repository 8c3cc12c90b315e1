/*
 * Rewrites line ends: each "\r\n", lone "\r" and lone "\n" becomes the chosen end, and all other
 * characters pass through unchanged.
 */
#include "ui/line_ends.h"

namespace bx::ui {

namespace {

std::string rewrite(std::string_view text, std::string_view lineEnd) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // A "\r\n" pair counts as one line end, so "a\r\nb" yields one break, not two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += lineEnd;
        } else if (c == '\n') {
            out += lineEnd;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string crlfLineEnds(std::string_view text) {
    return rewrite(text, "\r\n");
}
std::string lfLineEnds(std::string_view text) {
    return rewrite(text, "\n");
}

}  // namespace bx::ui
