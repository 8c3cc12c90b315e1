/*
 * Builds the layouts of Nelvo's two dialogs as plain data: the main window, with the message log
 * down its left side and framed groups of controls on the right, and the about box. Each function
 * fills a fresh template and returns it by value. Each control gives its id, kind, text, x, y,
 * width and height, then an optional style and a further number. Controls with id -1 are labels
 * and frames that no handler addresses.
 */
#include "bustool/tool_window_template.h"

#include "bustool/tool_window_ids.h"

namespace bx::bus {

using ui::ControlKind;

ui::DialogTemplate toolWindowTemplate() {
    ui::DialogTemplate t;
    t.id = kToolDialog;
    t.caption = "Nelvo";
    t.cx = 430;
    t.cy = 262;
    // The log runs from 7 to 255 of the 262 high window. The right column starts at 234 and is 189
    // wide, so it ends at 423, which leaves the same 7 margin on the right as the log has on the
    // left.
    t.controls = {
        {kLogEdit, ControlKind::RichEdit, "", 7, 7, 220, 248,
         ui::StyleMultiline | ui::StyleVScroll | ui::StyleReadOnly},

        {-1, ControlKind::GroupBox, "串口", 234, 4, 189, 30},
        {kPortList, ControlKind::ComboBox, "", 241, 15, 110, 100},
        {kOpenButton, ControlKind::Button, "打开", 358, 14, 58, 14},

        {-1, ControlKind::GroupBox, "编程器", 234, 37, 189, 93},
        {-1, ControlKind::Static, "型号:", 241, 50, 30, 10},
        {kModelEdit, ControlKind::Edit, "", 274, 48, 142, 13, ui::StyleReadOnly},
        {-1, ControlKind::Static, "文件:", 241, 66, 30, 10},
        {kFileEdit, ControlKind::Edit, "", 274, 64, 142, 13, ui::StyleReadOnly},
        {-1, ControlKind::Static, "485地址:", 241, 82, 32, 10},
        {kAddressEdit, ControlKind::Edit, "1", 274, 80, 40, 13, ui::StyleNumber, 3},
        {kSetAddressButton, ControlKind::Button, "设置", 320, 79, 40, 14},
        {kBroadcastCheck, ControlKind::CheckBox, "使用广播地址启动编程", 241, 98, 120, 12},
        {kProgramButton, ControlKind::Button, "编    程", 241, 112, 58, 14, ui::StyleDefault},
        {kReadConfigButton, ControlKind::Button, "读配置", 304, 112, 40, 14},

        {-1, ControlKind::GroupBox, "校验和", 234, 133, 189, 26},
        {kCodeSumButton, ControlKind::Button, "读编程器SUM", 241, 142, 80, 14},
        {kTargetSumButton, ControlKind::Button, "读目标芯片SUM", 328, 142, 88, 14},

        {-1, ControlKind::GroupBox, "更新自定义ID", 234, 162, 189, 26},
        {kUpdateValueEdit, ControlKind::Edit, "", 241, 172, 128, 13, ui::StyleNone, 24},
        {kUpdateIdButton, ControlKind::Button, "更新", 376, 171, 40, 14},

        {-1, ControlKind::GroupBox, "自定义ID", 234, 191, 189, 46},
        {-1, ControlKind::Static, "ID:", 241, 203, 14, 10},
        {kIdValueEdit, ControlKind::Edit, "", 256, 201, 160, 13, ui::StyleNone, 24},
        {-1, ControlKind::Static, "长度:", 241, 220, 22, 10},
        {kIdLengthEdit, ControlKind::Edit, "0", 264, 218, 18, 13,
         ui::StyleReadOnly | ui::StyleNumber},
        {-1, ControlKind::Static, "地址:", 286, 220, 20, 10},
        {kIdAddressEdit, ControlKind::Edit, "", 306, 218, 42, 13, ui::StyleNone, 8},
        {kSetIdButton, ControlKind::Button, "设置ID", 351, 217, 32, 14},
        {kClearIdButton, ControlKind::Button, "清除ID", 386, 217, 30, 14},

        {kShowFramesCheck, ControlKind::CheckBox, "显示串口数据", 234, 243, 70, 12},
        {kAboutCommand, ControlKind::Button, "关于...", 376, 241, 40, 14},
    };
    return t;
}

// The about box: a fixed name line, then version and build lines that start empty, and an OK
// button carrying ui::IdOk.
ui::DialogTemplate toolAboutTemplate() {
    ui::DialogTemplate t;
    t.id = kAboutDialog;
    t.caption = "关于 Nelvo";
    t.cx = 190;
    t.cy = 78;
    // Every line spans 12 to 178 (12 + 166). The OK button, at 128 + 50, ends on that same right
    // edge.
    t.controls = {
        {kAboutName, ControlKind::Static, "Nelvo RS-485 总线编程器工具", 12, 12, 166, 10},
        {kAboutVersion, ControlKind::Static, "", 12, 26, 166, 10},
        {kAboutBuild, ControlKind::Static, "", 12, 40, 166, 10},
        {ui::IdOk, ControlKind::Button, "确定", 128, 57, 50, 15, ui::StyleDefault},
    };
    return t;
}

}  // namespace bx::bus
