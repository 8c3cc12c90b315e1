// The icon a one-button message box deserves, read from its text: the
// program's message texts say plainly whether something failed, was refused
// or went well.
#pragma once

#include <cstdint>
#include <string_view>

namespace bx::ui {

enum class MessageTone : uint8_t { Information, Warning, Error };

// Success wording first ("成功"), then failure ("失败", "错误"), then
// refusals and missing things ("有误", "无", "不", "请", "已存在", "没有",
// "等待"); anything else informs.
MessageTone messageTone(std::string_view text);

}  // namespace bx::ui
