// Dialog 140 "装载" and its two own pages, 141 (summary) and 142. Positions
// in dialog units.
#include "chipdb/config/config_dialog.h"

namespace bx::chipdb {

using ui::ControlKind;

// The filter edit sits above the tree in the left column, and the tab control fills the right
// side; the update button exists but is hidden.
ui::DialogTemplate configDialogTemplate() {
    ui::DialogTemplate t;
    t.id = kConfigDialog;
    t.caption = "装载";
    t.cx = 345;
    t.cy = 246;
    t.controls = {
        {kFilterEdit, ControlKind::Edit, "", 7, 7, 90, 12},
        {kChipTree, ControlKind::TreeView, "", 7, 22, 90, 200},
        {kPageTabs, ControlKind::TabControl, "", 102, 7, 236, 215},
        {kUpdateButton, ControlKind::Button, "更新", 181, 227, 36, 12, ui::StyleHidden},
        {ui::IdOk, ControlKind::Button, "确认", 244, 227, 36, 12},
        {ui::IdCancel, ControlKind::Button, "取消", 291, 227, 36, 12},
    };
    return t;
}

// A child page inside the tab control. Its read-only edit is filled by refreshSummary, and its add
// button is handled by the page handler that onInitDialog sets.
ui::DialogTemplate summaryPageTemplate() {
    ui::DialogTemplate t;
    t.id = kSummaryPage;
    t.cx = 233;
    t.cy = 73;
    t.child = true;
    t.controls = {
        {kSummaryEdit, ControlKind::Edit, "", 7, 7, 172, 63,
         ui::StyleMultiline | ui::StyleReadOnly | ui::StyleVScroll},
        {kAddModelButton, ControlKind::Button, "添加", 185, 7, 41, 16},
    };
    return t;
}

// A child page shown only on the third tab, holding a single static text.
ui::DialogTemplate developmentPageTemplate() {
    ui::DialogTemplate t;
    t.id = kDevelopmentPage;
    t.cx = 233;
    t.cy = 190;
    t.child = true;
    t.controls = {
        {-1, ControlKind::Static, "开发中...", 10, 10, 100, 10},
    };
    return t;
}

}  // namespace bx::chipdb
