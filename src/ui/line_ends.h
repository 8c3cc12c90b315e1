// Line ends of multi-line controls: whichever of "\r\n", "\n" and "\r" a
// caller used, the controls report "\r\n", as the Windows controls do.
#pragma once

#include <string>
#include <string_view>

namespace bx::ui {

// Every line end written as "\r\n".
std::string crlfLineEnds(std::string_view text);
// Every line end written as "\n" (what Qt's text widgets take).
std::string lfLineEnds(std::string_view text);

}  // namespace bx::ui
