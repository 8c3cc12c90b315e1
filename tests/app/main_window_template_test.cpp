/*
 * Checks the main window's dialog template as built by mainWindowTemplate. For each expected
 * control id, the test checks its kind and initial text. It also checks the style flags that start
 * the fill controls disabled and hide the send controls. It then checks that every control lies
 * within the window, that the log grows with the window, and that the file list is wide enough.
 * The last test checks mainToolButtons against mainToolImages.
 */
#include "app/main_window_template.h"

#include <gtest/gtest.h>

#include "app/main_window_ids.h"

namespace bx::app {
namespace {

// Returns null when no control has the id, so callers must check the result before dereferencing
// it.
const ui::ControlTemplate* findControl(const ui::DialogTemplate& t, int id) {
    for (const auto& c : t.controls)
        if (c.id == id) return &c;
    return nullptr;
}

TEST(MainWindowTemplate, HoldsEveryControlOfTheWindow) {
    using K = ui::ControlKind;
    struct Expect {
        int id;
        K kind;
        const char* text;
    } expected[] = {
        {kIdentEdit, K::Edit, ""},
        {kCodeFileList, K::ListView, ""},
        {kAddFileButton, K::Button, "添加"},
        {kRemoveFilesButton, K::Button, "移除"},
        {kLimitCheck, K::CheckBox, "限制次数"},
        {kLimitEdit, K::Edit, "100"},
        {kFillCheck, K::CheckBox, "填充"},
        {kFillEdit, K::Edit, "FF"},
        {kLogEdit, K::RichEdit, ""},
        {kLogGroup, K::GroupBox, "消息"},
        {kSendEdit, K::Edit, ""},
        {kSendGroup, K::GroupBox, "发送窗"},
        {kSendButton, K::Button, "发送"},
        {kModelStatic, K::Static, ""},
        {kStatusStatic, K::Static, ""},
        {kModeStatic, K::Static, ""},
        {kProgressBar, K::ProgressBar, ""},
        {kInfoStatic, K::Static, "info"},
        {kToolbar, K::Toolbar, ""},
    };
    const ui::DialogTemplate t = mainWindowTemplate();
    EXPECT_EQ(t.id, kMainDialog);
    EXPECT_TRUE(t.resizable);
    for (const Expect& e : expected) {
        const ui::ControlTemplate* c = findControl(t, e.id);
        // ASSERT ends the test at the first missing id. The dereferences below are only reached
        // after every expected control, the fill and send ones included, has been found.
        ASSERT_TRUE(c) << e.id;
        EXPECT_EQ(c->kind, e.kind) << e.id;
        EXPECT_EQ(c->text, e.text) << e.id;
    }
    EXPECT_TRUE(findControl(t, kFillCheck)->style & ui::StyleDisabled);
    EXPECT_TRUE(findControl(t, kFillEdit)->style & ui::StyleDisabled);
    EXPECT_TRUE(findControl(t, kLogEdit)->style & ui::StyleDropAsciiKeys);
    for (int id : {kSendEdit, kSendGroup, kSendButton})
        EXPECT_TRUE(findControl(t, id)->style & ui::StyleHidden) << id;
}

TEST(MainWindowTemplate, ControlsLieInsideTheWindowAndTheLogGrows) {
    const ui::DialogTemplate t = mainWindowTemplate();
    for (const auto& c : t.controls) {
        EXPECT_GE(c.x, 0) << c.id << " " << c.text;
        EXPECT_GE(c.y, 0) << c.id << " " << c.text;
        // The comparison uses <=, so a control may end exactly on the window's right or bottom
        // edge.
        EXPECT_LE(c.x + c.cx, t.cx) << c.id << " " << c.text;
        EXPECT_LE(c.y + c.cy, t.cy) << c.id << " " << c.text;
    }
    for (int id : {kLogEdit, kLogGroup}) {
        const uint32_t s = findControl(t, id)->style;
        EXPECT_TRUE((s & ui::StyleAnchorRight) && (s & ui::StyleAnchorBottom)) << id;
    }
    // The code-file list shows both columns (530 + 180 pixels) without scrolling
    // at the headless backend's 6 pixels per 4 dialog units.
    EXPECT_GE(ui::dialogUnitsToPixels(findControl(t, kCodeFileList)->cx, 6, 4), 530 + 180 + 4);
}

TEST(MainWindowTemplate, ToolbarImagesCoverEveryIndex) {
    const auto images = mainToolImages();
    // There is one image for each index from zero up to kImgServerBlinkA.
    EXPECT_EQ(images.size(), size_t(kImgServerBlinkA) + 1);
    for (const auto& b : mainToolButtons()) {
        // Buttons with command 0 are not checked for an image index or a tip.
        if (b.command == 0) continue;
        EXPECT_LT(size_t(b.image), images.size()) << b.command;
        EXPECT_FALSE(b.tip.empty()) << b.command;
    }
}

}  // namespace
}  // namespace bx::app
