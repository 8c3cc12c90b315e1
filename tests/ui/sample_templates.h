// Small dialog templates shaped like the program's own (ids as the main
// window and the chip configuration dialog use them).
#pragma once

#include "ui/dialog.h"

namespace bx::ui::test {

// Each call builds and returns a new template by value, so a test can change its copy without
// touching the one another test gets.
inline DialogTemplate sampleMainTemplate() {
    DialogTemplate t;
    t.id = 130;
    t.caption = "BRAXO";
    t.cx = 470;
    t.cy = 312;
    // Thirteen controls, each with its own id. The list is not in id order: 1012 comes before
    // 1010, and 1004 follows 1079. Only some entries pass a style or a trailing number; the
    // toolbar entry's 470 equals t.cx.
    t.controls = {
        {1000, ControlKind::Toolbar, "", 0, 0, 470, 34},
        {1007, ControlKind::Edit, "", 46, 38, 160, 13, StyleReadOnly},
        {1008, ControlKind::ListView, "", 7, 55, 400, 70, StyleGridLines | StyleFullRowSelect},
        {1012, ControlKind::Button, "添加", 413, 55, 50, 14},
        {1010, ControlKind::CheckBox, "限制次数", 7, 131, 46, 12},
        {1011, ControlKind::Edit, "100", 55, 130, 50, 13, StyleNumber, 10},
        {1014, ControlKind::CheckBox, "填充", 120, 131, 32, 12, StyleDisabled},
        {1015, ControlKind::Edit, "FF", 154, 130, 24, 13, StyleDisabled, 2},
        {1079, ControlKind::GroupBox, "消息", 7, 147, 456, 145},
        {1004, ControlKind::RichEdit, "", 13, 157, 444, 130,
         StyleMultiline | StyleVScroll | StyleDropAsciiKeys},
        {1077, ControlKind::Button, "发送", 409, 265, 48, 14, StyleHidden},
        {1018, ControlKind::Static, "", 267, 298, 44, 10},
        {1017, ControlKind::ProgressBar, "", 315, 297, 148, 10},
    };
    return t;
}

// Returns a top-level template whose two buttons use IdOk and IdCancel instead of numbered ids.
// Only the first button is marked StyleDefault.
inline DialogTemplate sampleConfigTemplate() {
    DialogTemplate t;
    t.id = 140;
    t.caption = "装载";
    t.cx = 345;
    t.cy = 246;
    t.controls = {
        {1026, ControlKind::Edit, "", 7, 7, 90, 12},
        {1022, ControlKind::TreeView, "", 7, 22, 90, 200},
        {1023, ControlKind::TabControl, "", 102, 7, 236, 215},
        {IdOk, ControlKind::Button, "确认", 244, 227, 36, 12, StyleDefault},
        {IdCancel, ControlKind::Button, "取消", 291, 227, 36, 12},
    };
    return t;
}

// Two radio groups and a combo box, like the custom ID page.
inline DialogTemplate samplePageTemplate() {
    DialogTemplate t;
    t.id = 161;
    // Marks the template as a child and sets no caption, unlike the two templates above.
    t.child = true;
    t.cx = 233;
    t.cy = 129;
    // Radio buttons 1040 and 1042 follow the checkbox without StyleGroup. 1050 carries StyleGroup,
    // which splits the four radio buttons into two pairs of two.
    t.controls = {
        {1041, ControlKind::CheckBox, "使用自定义ID", 7, 7, 80, 10},
        {1040, ControlKind::RadioButton, "手工设置", 7, 20, 60, 10},
        {1042, ControlKind::RadioButton, "查找标识", 70, 20, 60, 10},
        {1050, ControlKind::RadioButton, "高位在前", 7, 34, 60, 10, StyleGroup},
        {1051, ControlKind::RadioButton, "低位在前", 70, 34, 60, 10},
        {1056, ControlKind::ComboBox, "", 51, 50, 55, 47},
        {1082, ControlKind::Edit, "", 51, 70, 55, 12, StyleNone, 8},
        {1049, ControlKind::Edit, "", 7, 90, 172, 30, StyleMultiline | StyleReadOnly},
    };
    return t;
}

}  // namespace bx::ui::test
