// refreshState: the status text, the toolbar and the option controls in
// every role, with a real connected programmer for the local cases.
#include <gtest/gtest.h>

#include "app/main_window_ids.h"
#include "app/main_window_template.h"
#include "window_rig.h"

namespace bx::app::test {
namespace {

// Indeterminate is the greyed state throughout these rules.
constexpr auto kOn = ui::ToolState::Enabled;
constexpr auto kGrey = ui::ToolState::Indeterminate;

struct StateCase {
    const char* name;
    int remoteState;
    bool connected;  // local: a port; server: the client's programmer
    bool chip;
    int files;
    bool busy;
    const char* status;
    ui::ToolState download, update, connect;
    int connectImage;  // -1: not set by the rules (the blinking owns it)
    bool optionsEnabled;
};

// Rows trace the rules. With no port, download and update grey and the connect image resets. No
// chip or no code file greys only download. busy greys both but keeps "就绪". WaitAccept behaves
// like a local ready window. The server role uses clientHasProgrammer in place of a port. The
// client role greys all three buttons and disables the option controls.
const StateCase kStates[] = {
    {"NotConnected", RemoteIdle, false, true, 1, false, "链接编程器", kGrey, kGrey, kOn,
     kImgConnect, true},
    {"NoChip", RemoteIdle, true, false, 1, false, "选择配置", kGrey, kOn, kOn, -1, true},
    {"NoCodeFile", RemoteIdle, true, true, 0, false, "加载代码文件", kGrey, kOn, kOn, -1, true},
    {"Ready", RemoteIdle, true, true, 2, false, "就绪", kOn, kOn, kOn, -1, true},
    {"ReadyButBusy", RemoteIdle, true, true, 2, true, "就绪", kGrey, kGrey, kOn, -1, true},
    {"WaitingForAcceptance", RemoteWaitAccept, true, true, 1, false, "就绪", kOn, kOn, kOn, -1,
     true},
    {"ServerWithoutClientProgrammer", RemoteServer, false, true, 1, false, "链接编程器", kGrey,
     kGrey, kOn, kImgServerConnect, true},
    {"ServerReady", RemoteServer, true, true, 1, false, "就绪", kOn, kOn, kOn, -1, true},
    {"ServerNoCodeFile", RemoteServer, true, true, 0, false, "加载代码文件", kGrey, kOn, kOn, -1,
     true},
    {"Client", RemoteClient, true, true, 1, false, "服务器控制", kGrey, kGrey, kGrey, kImgConnect,
     false},
};

class State : public ::testing::TestWithParam<StateCase> {};

// A real programmer is always connected first. The port is then reset for the server role or the
// unconnected rows, and clientHasProgrammer is set only for a server with a connected client.
TEST_P(State, FollowsTheRules) {
    const StateCase& c = GetParam();
    WindowRig rig;
    rig.attach(programmers(1));
    rig.open();
    MainWindow& w = rig.window();
    ui::HeadlessDialog& d = rig.dialog();
    rig.pressConnect();
    ASSERT_TRUE(w.port);
    if (c.remoteState == RemoteServer || !c.connected) w.port.reset();
    w.clientHasProgrammer = c.remoteState == RemoteServer && c.connected;
    w.remoteState = c.remoteState;
    w.chipSelected = c.chip;
    w.codeFileCount = c.files;
    w.busy = c.busy;
    // A blink frame is preset so that a rule that does not set the image leaves it unchanged,
    // which is what connectImage -1 expects.
    d.setToolImage(kToolbar, kCmdConnect, kImgConnectBlinkB);
    w.refreshState();

    EXPECT_EQ(d.text(kStatusStatic), c.status);
    EXPECT_EQ(d.toolState(kToolbar, kCmdDownload), c.download);
    EXPECT_EQ(d.toolState(kToolbar, kCmdFirmwareUpdate), c.update);
    EXPECT_EQ(d.toolState(kToolbar, kCmdConnect), c.connect);
    // Chip configuration follows the connect button's state in every row.
    EXPECT_EQ(d.toolState(kToolbar, kCmdChipConfig), c.connect);
    EXPECT_EQ(d.toolState(kToolbar, kCmdBlankCheck), ui::ToolState::Hidden);
    EXPECT_EQ(d.toolState(kToolbar, kCmdErase), ui::ToolState::Hidden);
    EXPECT_EQ(d.toolImage(kToolbar, kCmdConnect),
              c.connectImage < 0 ? kImgConnectBlinkB : c.connectImage);
    for (int id : {kLimitCheck, kAddFileButton, kRemoveFilesButton})
        EXPECT_EQ(d.isEnabled(id), c.optionsEnabled) << id;
    // The limit edit is enabled only when the options are enabled and the limit check is checked.
    EXPECT_EQ(d.isEnabled(kLimitEdit), c.optionsEnabled && d.isChecked(kLimitCheck));
    EXPECT_EQ(d.text(kModeStatic), "离线下载");
    // The connect tooltip is checked in every role except the client.
    if (c.remoteState != RemoteClient) {
        EXPECT_EQ(d.toolTip(kToolbar, kCmdConnect), c.connected ? "断开编程器连接" : "连接编程器");
    }
}

INSTANTIATE_TEST_SUITE_P(MainWindow, State, ::testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bx::app::test
