// Dialog 145 "添加新型号". Positions in dialog units.
#include "chipdb/config/add_model_dialog.h"

namespace bx::chipdb {

// The off style starts the manual-mode controls disabled, which matches the file mode selected by
// initAddModelDialog. StyleGroup on the first radio button starts the radio group.
ui::DialogTemplate addModelTemplate() {
    using ui::ControlKind;
    ui::DialogTemplate t;
    t.id = kAddModelDialog;
    t.caption = "添加新型号";
    t.cx = 257;
    t.cy = 176;
    // The four controls that setMode enables only in manual mode.
    const uint32_t off = ui::StyleDisabled;
    t.controls = {
        {-1, ControlKind::GroupBox, "方法", 7, 7, 243, 47},
        {kFromFileRadio, ControlKind::RadioButton, "从配置文件添加", 19, 18, 73, 14,
         ui::StyleGroup},
        {kManualRadio, ControlKind::RadioButton, "手动添加", 19, 35, 73, 14},
        {kChooseFilesButton, ControlKind::Button, "...", 96, 18, 23, 14},
        {-1, ControlKind::GroupBox, "手动添加选项", 7, 56, 243, 113},
        {-1, ControlKind::Static, "系列:", 19, 73, 38, 8, ui::StyleRight},
        {kSeriesCombo, ControlKind::ComboBox, "", 59, 71, 90, 53, off},
        {kAddRecordButton, ControlKind::Button, "添 加", 168, 71, 39, 16, off},
        {-1, ControlKind::Static, "子系列:", 19, 89, 38, 8, ui::StyleRight},
        {kSubseriesCombo, ControlKind::ComboBox, "", 59, 87, 90, 53, off},
        {-1, ControlKind::Static, "信息：", 19, 106, 27, 8, ui::StyleRight},
        {kRecordEdit, ControlKind::Edit, "", 48, 104, 184, 62,
         off | ui::StyleMultiline | ui::StyleVScroll},
    };
    return t;
}

}  // namespace bx::chipdb
