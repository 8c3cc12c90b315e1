#include "ui/message_tone.h"

namespace bx::ui {

namespace {

struct ToneWords {
    MessageTone tone;
    std::string_view words[7];
};

// First match wins: a report of successes that also counts failures informs.
constexpr ToneWords kTones[] = {
    {MessageTone::Information, {"成功"}},
    {MessageTone::Error, {"失败", "错误"}},
    {MessageTone::Warning, {"有误", "无", "不", "请", "已存在", "没有", "等待"}},
};

}  // namespace

MessageTone messageTone(std::string_view text) {
    for (const ToneWords& t : kTones)
        for (std::string_view word : t.words)
            if (!word.empty() && text.find(word) != std::string_view::npos) return t.tone;
    return MessageTone::Information;
}

}  // namespace bx::ui
