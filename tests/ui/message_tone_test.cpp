// The icon a message box gets from its text.
#include "ui/message_tone.h"

#include <gtest/gtest.h>

namespace bx::ui {
namespace {

TEST(MessageTone, FailuresRefusalsAndSuccessesByTheirWording) {
    struct Case {
        const char* text;
        MessageTone tone;
    } cases[] = {
        {"打开/tmp/a.hex失败!!", MessageTone::Error},
        {"数据解析错误!!", MessageTone::Error},
        {"程序初始化失败!!请检查bx.ini文件!!", MessageTone::Error},
        {"输入有误!!", MessageTone::Warning},
        {"无编程器链接!!", MessageTone::Warning},
        {"请输入限制次数!!", MessageTone::Warning},
        {"R5F100LE已存在!!", MessageTone::Warning},
        {"添加成功!!", MessageTone::Information},
        // A report of what was loaded informs, even when it counts failures.
        {"成功加载2\r\n已存在1\r\n加载失败0", MessageTone::Information},
        {"固件文件已生成", MessageTone::Information},
        {"", MessageTone::Information},
    };
    for (const Case& c : cases) EXPECT_EQ(messageTone(c.text), c.tone) << c.text;
}

}  // namespace
}  // namespace bx::ui
