// The main window's keyboard and mouse filter, its exit and the about dialog.
#include <gtest/gtest.h>

#include "app/about_dialog.h"
#include "app/main_window_control.h"
#include "app/main_window_ids.h"
#include "window_rig.h"

namespace bx::app::test {
namespace {

const std::string kStamp = "\r\n[09:30:15] ";

// No programmer is attached; newLog() discards the startup lines.
struct OpenRig : WindowRig {
    OpenRig() {
        open();
        newLog();
    }
};

// rig is declared first so that w and d refer to a constructed rig.
struct Keys : ::testing::Test {
    OpenRig rig;
    MainWindow& w = rig.window();
    ui::HeadlessDialog& d = rig.dialog();
};

// key() returns true when the window consumes the key; Escape is consumed without closing or
// logging.
TEST_F(Keys, EscapeNeverClosesTheWindow) {
    EXPECT_TRUE(d.key(true, ui::KeyEscape));
    EXPECT_FALSE(d.isClosed());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(rig.newLog(), "");
}

// The command table is keyed by control id; once kSendButton has a command, each Enter runs it
// exactly once.
TEST_F(Keys, EnterSendsTheSendBox) {
    // Without a remote session nothing sends, but Enter still does not
    // close the window.
    EXPECT_TRUE(d.key(true, ui::KeyReturn));
    EXPECT_FALSE(d.isClosed());
    int sent = 0;
    w.commands[kSendButton] = [&] { ++sent; };
    EXPECT_TRUE(d.key(true, ui::KeyReturn));
    EXPECT_EQ(sent, 1);
    EXPECT_FALSE(d.isClosed());
}

struct F12Case {
    const char* name;
    unsigned heldMs;  // then released (0: never released)
    int opened;
};

// The boundary is exact: release at 4999 ms does not open the maker, release at 5000 ms does.
const F12Case kF12Cases[] = {
    {"ReleasedAtOnce", 10, 0},
    {"ReleasedJustBeforeFiveSeconds", 4999, 0},
    {"HeldFiveSeconds", 5000, 1},
    {"HeldLonger", 0, 1},
};

class F12 : public Keys, public ::testing::WithParamInterface<F12Case> {};

// Trace for "ReleasedJustBeforeFiveSeconds": key down starts kTimerF12, 1000 ms pass, a repeat
// key-down leaves the timer running, 3999 ms more pass, and release at 4999 cancels it. heldMs -
// elapsed cannot wrap, because elapsed is 1000 only when heldMs is above 1000.
TEST_P(F12, OpensTheFirmwareFileMakerOnlyAfterFiveSeconds) {
    const F12Case& c = GetParam();
    int opened = 0;
    w.hooks.firmwareFileMaker = [&] { ++opened; };
    d.key(true, ui::KeyF12);
    EXPECT_TRUE(rig.loop.timerActive(kTimerF12));
    unsigned elapsed = 0;
    if (c.heldMs == 0 || c.heldMs > 1000) {
        // Repeated key-downs while held do not restart the wait.
        rig.loop.advance(1000);
        d.key(true, ui::KeyF12);
        elapsed = 1000;
    }
    if (c.heldMs) {
        rig.loop.advance(c.heldMs - elapsed);
        d.key(false, ui::KeyF12);
    }
    // For every case, after 20 s the maker has opened at most once, the timer has stopped and
    // f12Held is clear, even when the key was never released.
    rig.loop.advance(20000);
    EXPECT_EQ(opened, c.opened);
    EXPECT_FALSE(rig.loop.timerActive(kTimerF12));
    EXPECT_FALSE(w.f12Held);
    EXPECT_EQ(rig.newLog(), "");
    EXPECT_FALSE(d.isClosed());
}

INSTANTIATE_TEST_SUITE_P(Keys, F12, ::testing::ValuesIn(kF12Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// F6 toggles fillUnlocked. Unlocking enables the check box, and enables the edit only if the box
// is checked. Locking disables both and leaves no control focused (focus -1).
TEST_F(Keys, F6UnlocksAndLocksTheFillControls) {
    ASSERT_TRUE(d.isChecked(kFillCheck));
    EXPECT_FALSE(d.isEnabled(kFillCheck));
    EXPECT_FALSE(d.isEnabled(kFillEdit));

    EXPECT_TRUE(d.key(true, ui::KeyF6));
    EXPECT_TRUE(w.fillUnlocked);
    EXPECT_TRUE(d.isEnabled(kFillCheck));
    EXPECT_TRUE(d.isEnabled(kFillEdit));

    EXPECT_TRUE(d.key(true, ui::KeyF6));
    EXPECT_FALSE(w.fillUnlocked);
    EXPECT_FALSE(d.isEnabled(kFillCheck));
    EXPECT_FALSE(d.isEnabled(kFillEdit));
    EXPECT_EQ(d.focus(), -1);

    // Unchecked fill: unlocking enables the check box alone.
    d.setChecked(kFillCheck, false);
    EXPECT_TRUE(d.key(true, ui::KeyF6));
    EXPECT_TRUE(d.isEnabled(kFillCheck));
    EXPECT_FALSE(d.isEnabled(kFillEdit));
}

struct CornerCase {
    const char* name;
    int id, x, y;
    int remoteState, searchCount;
    bool opens;
};

// The corner is the toolbar's 0..47 square on both axes, so 48 on either axis misses it. It opens
// only when the remote state is idle and searchCount is zero; searches at 2 and 6 both block it,
// as does any other control.
const CornerCase kCorners[] = {
    {"RemoteButtonCorner", kToolbar, 10, 20, RemoteIdle, 0, true},
    {"CornerEdge", kToolbar, 47, 47, RemoteIdle, 0, true},
    {"BesideTheCorner", kToolbar, 48, 10, RemoteIdle, 0, false},
    {"BelowTheCorner", kToolbar, 10, 48, RemoteIdle, 0, false},
    {"InASession", kToolbar, 10, 10, RemoteServer, 0, false},
    {"WhileSearching", kToolbar, 10, 10, RemoteIdle, 2, false},
    {"AfterASearch", kToolbar, 10, 10, RemoteIdle, 6, false},
    {"OnTheLog", kLogEdit, 10, 10, RemoteIdle, 0, false},
};

class Corner : public Keys, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(Corner, RightButtonOpensTheServerSettings) {
    const CornerCase& c = GetParam();
    int opened = 0;
    w.hooks.serverSettings = [&] { ++opened; };
    w.remoteState = c.remoteState;
    w.searchCount = c.searchCount;
    // rightClick() reports the click as consumed exactly when the settings open.
    EXPECT_EQ(d.rightClick(c.x, c.y, c.id), c.opens);
    EXPECT_EQ(opened, c.opens ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, Corner, ::testing::ValuesIn(kCorners),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Keys, ExitLogsAndCloses) {
    EXPECT_TRUE(d.closeBox());
    EXPECT_EQ(rig.newLog(), kStamp + "BRAXO 退出!!");
}

// The callback runs while the about box is modal; clicking OK ends it, so clickTool returns with
// the box shown once and owned by the main dialog.
TEST_F(Keys, AboutShowsTheVersion) {
    int shown = 0;
    rig.backend.onModal(kAboutDialog, [&](ui::HeadlessDialog& about) {
        ++shown;
        EXPECT_EQ(about.owner(), &d);
        EXPECT_EQ(about.text(kAboutVersion), "版本: V2.0.0.1");
        EXPECT_NE(about.text(kAboutName).find("BRAXO"), std::string::npos);
        ASSERT_TRUE(about.click(ui::IdOk));
    });
    ASSERT_TRUE(d.clickTool(kCmdAbout));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(d.isClosed());
    EXPECT_EQ(rig.newLog(), "");
}

}  // namespace
}  // namespace bx::app::test
