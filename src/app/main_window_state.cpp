// The main window's state rules: every control state follows from the
// window's fields; each operation calls refreshState when it ends.
#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "app/main_window_template.h"

namespace bx::app {

// Sets the toolbar buttons, enabled flags and status and mode texts from the window's fields
// alone, so calling it again with unchanged fields gives the same result.
void MainWindow::refreshState() {
    ui::Dialog& d = dialog_;
    const auto tool = [&](int command, ui::ToolState state) {
        d.setToolState(kToolbar, command, state);
    };
    const auto greyed = ui::ToolState::Indeterminate;
    const auto enabled = ui::ToolState::Enabled;
    tool(kCmdBlankCheck, ui::ToolState::Hidden);
    tool(kCmdErase, ui::ToolState::Hidden);

    // A client leaves the programmer to the server. It greys every action button and disables the
    // file and limit controls, then returns before the enabling below.
    if (remoteState == RemoteClient) {
        d.setToolImage(kToolbar, kCmdConnect, kImgConnect);
        d.setText(kModeStatic, "离线下载");
        for (int command : {kCmdConnect, kCmdChipConfig, kCmdDownload, kCmdFirmwareUpdate})
            tool(command, greyed);
        for (int id : {kLimitCheck, kLimitEdit, kAddFileButton, kRemoveFilesButton})
            d.setEnabled(id, false);
        d.setText(kStatusStatic, "服务器控制");
        return;
    }

    d.setEnabled(kLimitCheck, true);
    // The limit edit follows its check box, so an unchecked box keeps the edit disabled.
    d.setEnabled(kLimitEdit, d.isChecked(kLimitCheck));
    d.setEnabled(kAddFileButton, true);
    d.setEnabled(kRemoveFilesButton, true);
    tool(kCmdConnect, enabled);
    tool(kCmdChipConfig, enabled);

    bool connected;
    if (remoteState == RemoteServer) {
        d.setText(kModeStatic, "离线下载");
        // On the server, connected means the client reports a programmer, not that a local port is
        // open.
        connected = clientHasProgrammer;
        if (!connected) d.setToolImage(kToolbar, kCmdConnect, kImgServerConnect);
    } else {
        d.setToolImage(kToolbar, kCmdRemote, kImgRemote);
        connected = port != nullptr;
        if (!connected) d.setToolImage(kToolbar, kCmdConnect, kImgConnect);
    }
    d.setToolTip(kToolbar, kCmdConnect, connected ? "断开编程器连接" : "连接编程器");
    if (!connected) {
        tool(kCmdDownload, greyed);
        tool(kCmdFirmwareUpdate, greyed);
        d.setText(kStatusStatic, "链接编程器");
        return;
    }

    // A running job keeps download and firmware update greyed until it ends.
    const auto idle = busy ? greyed : enabled;
    // While busy, only download and firmware update grey; connect and chip config stay enabled.
    tool(kCmdFirmwareUpdate, idle);
    if (!chipSelected) {
        tool(kCmdDownload, greyed);
        d.setText(kStatusStatic, "选择配置");
    } else if (codeFileCount == 0) {
        tool(kCmdDownload, greyed);
        d.setText(kStatusStatic, "加载代码文件");
    } else {
        tool(kCmdDownload, idle);
        d.setText(kStatusStatic, "就绪");
    }
    // An operator sees which operation runs until its job ends.
    const ui::Backend* backend = context_.backend;
    // jobStatus replaces the status text only while busy, when it is non-empty and the backend
    // reports an operator view; otherwise the text chosen above stays.
    if (busy && !jobStatus.empty() && backend && backend->operatorView())
        d.setText(kStatusStatic, jobStatus);
}

}  // namespace bx::app
