// Dialog 161: the custom ID page, a child of the configuration dialog's tab
// control. Positions in dialog units.
#include "codedata/custom_id_page.h"

namespace bx::codedata {

ui::DialogTemplate customIdPageTemplate() {
    using ui::ControlKind;
    // Each control row gives id (-1 for labels), kind, text, x, y, width and height, then an
    // optional style and maximum text length.
    ui::DialogTemplate t;
    t.id = kCustomIdPage;
    t.cx = 233;
    t.cy = 190;
    t.child = true;
    // The value edit takes 48 characters, two hex digits for each of the 24 bytes. The length edit
    // takes 2, which is as many as lengthOf reads. The address edit takes 8 hex digits, the 32
    // bits applyToSettings accepts. The marker edit has no limit here; its byte limit is checked
    // as it changes.
    t.controls = {
        {-1, ControlKind::Static, "自定义ID初值为16进制数据，编程器在对目标芯", 10, 8, 213, 10},
        {-1, ControlKind::Static, "片编程时，会对这串数据进行加1操作；长度为ID所", 10, 19, 213, 10},
        {-1, ControlKind::Static, "占的字节数，最长24字节，初值不足设置长度时补0；", 10, 30, 213,
         10},
        {-1, ControlKind::Static, "手工设置地址为16进制。", 10, 41, 213, 10},
        {kIdUseCheck, ControlKind::CheckBox, "使用自定义ID", 10, 56, 80, 12},
        {-1, ControlKind::GroupBox, "自定义ID初值", 7, 72, 219, 46},
        {-1, ControlKind::Static, "值:", 16, 87, 26, 8},
        {kIdValueEdit, ControlKind::Edit, "", 44, 85, 172, 12, ui::StyleNone, kIdValueMaxChars},
        {-1, ControlKind::Static, "长度:", 16, 103, 26, 8},
        {kIdLengthEdit, ControlKind::Edit, "", 44, 101, 30, 12, ui::StyleNumber, 2},
        {-1, ControlKind::GroupBox, "自定义ID起始地址", 7, 124, 219, 48},
        {kIdManualRadio, ControlKind::RadioButton, "手工设置", 16, 138, 54, 12, ui::StyleGroup},
        {kIdAddressEdit, ControlKind::Edit, "", 74, 137, 70, 12, ui::StyleNone, kIdAddressMaxChars},
        {kIdMarkerRadio, ControlKind::RadioButton, "查找标识", 16, 155, 54, 12},
        {kIdMarkerEdit, ControlKind::Edit, "", 74, 154, 142, 12},
    };
    return t;
}

}  // namespace bx::codedata
