/*
 * Runs the firmware update button: it checks the window's role and programmer, seals the chosen
 * file against the remembered programmer id, then either hands the package to the session hook
 * (server role) or starts the update step machine on the local port. bindOwner wires
 * firmware::UpdateOwner to the window once, at install. From then on the machine reaches the port,
 * busy flag, log and device-list functions only through those callbacks. Through them it may drop
 * the port and later adopt a reopened one mid-update. uninstallFirmwareUpdate abandons whatever is
 * still running.
 */
#include "app/main_window_update.h"

#include <algorithm>
#include <memory>

#include "app/main_window.h"
#include "app/main_window_control.h"
#include "app/main_window_ids.h"
#include "firmware/update_source.h"
#include "link/device_id.h"
#include "link/jobs.h"
#include "link/programmer_info.h"

namespace bx::app {

namespace {

// The reopened programmer becomes the current port, as after a connect.
void adoptPort(MainWindow& w, DevNode* node, int step) {
    w.port = std::make_unique<link::UsbPort>(w.context().parlink.freeDevList);
    w.port->attach(node);
    w.dialog().setText(kIdentEdit, link::formatDeviceId(w.port->deviceId));
    w.blinkPhase = false;
    // The timer lambda holds the window by reference, so the window must outlive the timer.
    w.loop().setTimer(kTimerBlink, kBlinkPeriodMs, [&w](int) { blinkTick(w); });
    // Back with the new firmware: its version is the one to remember.
    if (step == 12)
        std::copy(std::begin(w.port->deviceId), std::end(w.port->deviceId), w.connectedId.begin());
    w.refreshState();
}

void bindOwner(MainWindow& w) {
    firmware::UpdateOwner& o = w.updateOwner;
    const ParlinkLibrary& parlink = w.context().parlink;
    o.loop = &w.loop();
    o.getOnlineDevList = parlink.getOnlineDevList;
    o.getDevFromDevList = parlink.getDevFromDevList;
    o.freeDevList = parlink.freeDevList;
    // A pointer into connectedId, not a copy, so an id stored there by adoptPort is seen without
    // rebinding.
    o.storedId = w.connectedId.data();
    o.log = [&w](std::string_view text) { w.logLine(text); };
    o.port = [&w] { return w.port.get(); };
    // With the port gone, refreshState greys download and firmware update and shows the connect
    // prompt.
    o.releasePort = [&w] {
        w.port.reset();
        w.dialog().setText(kIdentEdit, "");
        w.refreshState();
    };
    o.adoptPort = [&w](DevNode* node, int step) { adoptPort(w, node, step); };
    o.launchJob = [&w](std::vector<uint8_t>&& package, uint32_t jobType) {
        // busy is set only after the job starts, so a failed start leaves the buttons as
        // refreshState last set them.
        if (!w.port || !link::startUsbJob(w.loop(), *w.port, std::move(package), jobType))
            return false;
        w.busy = true;
        w.refreshState();
        return true;
    };
    o.busy = [&w] { return w.busy; };
    o.clearBusy = [&w] { w.busy = false; };
    o.ended = [&w](bool completed) {
        // The programmer is back with its new firmware: its information
        // block shows the version it now runs.
        uint8_t record[link::kInfoRecordLength];
        // Only a completed update whose info query returns exactly kInfoRecordLength bytes is
        // shown; refreshState runs either way.
        if (completed && w.port &&
            link::queryInfo(*w.port, record, int(sizeof record)) == link::kInfoRecordLength)
            showInfo(w, record);
        w.refreshState();
    };
}

// Greys download and firmware update until the window's state rules restore them.
void greyUpdateButtons(MainWindow& w) {
    // Set directly, without refreshState: busy keeps them greyed there until it is cleared.
    for (int command : {kCmdFirmwareUpdate, kCmdDownload})
        w.dialog().setToolState(kToolbar, command, ui::ToolState::Indeterminate);
}

}  // namespace

void installFirmwareUpdate(MainWindow& window) {
    bindOwner(window);
    // Captures the window by reference, like every callback bound above.
    window.commands[kCmdFirmwareUpdate] = [&window] { firmwareUpdate(window); };
}

void uninstallFirmwareUpdate(MainWindow& window) {
    firmware::abandonUpdate(window.update, window.updateOwner);
}

void firmwareUpdate(MainWindow& w) {
    // A non-zero step means the previous update's steps are still running.
    if (w.updateStep != 0) {
        w.logLine("刚升级结束，请稍后...");
        return;
    }
    // A client's button is already greyed by refreshState; a command that still arrives is ignored
    // without a message.
    if (w.remoteState == RemoteClient) return;  // the server drives this programmer
    const bool server = w.remoteState == RemoteServer;
    // The server needs the client's programmer, a standalone window its own port.
    if (server ? !w.clientHasProgrammer : !w.port) {
        w.dialog().messageBox("请先链接编程器!!", "", ui::MessageBoxKind::Ok);
        return;
    }
    // The button is greyed while a job runs; a command that still comes must
    // not start a second transfer on the same programmer.
    if (w.busy) {
        w.logLine("等待操作完成!!");
        return;
    }
    const std::optional<std::string> path =
        w.dialog().openFileDialog(kFirmwareUpdateFilter, kFirmwareUpdateTitle);
    if (!path) return;

    w.logLine("固件数据解析...");
    firmware::UpdatePackage package;
    const int code = firmware::prepareUpdatePackage(*path, w.connectedId.data(), &package);
    // The refusal code becomes both the log lines and the message box text.
    if (code != firmware::SourceOk) {
        const firmware::SourceRefusal refusal = firmware::sourceRefusal(code, *path);
        for (const std::string& line : refusal.logLines) w.logLine(line);
        w.dialog().messageBox(refusal.boxText, "", ui::MessageBoxKind::Ok);
        return;
    }

    if (server) {
        w.logLine("发送数据到远程端...");
        // A missing hook counts as a failed send; busy stays false and the buttons keep their
        // state.
        if (!w.hooks.sendFirmware || !w.hooks.sendFirmware(std::move(package.bytes))) {
            w.logLine("固件升级失败!!");
            return;
        }
        w.busy = true;
    } else {
        const int started = firmware::startUpdate(w.update, w.updateOwner, std::move(package.bytes),
                                                  package.jobType);
        // Abandoning stops anything the failed start left behind, and refreshState restores the
        // buttons since busy is unchanged.
        if (started == firmware::UpdateNotStarted) {
            firmware::abandonUpdate(w.update, w.updateOwner);
            w.refreshState();
            return;
        }
        w.busy = true;
    }
    // The server path never calls refreshState, so only this call greys the buttons there.
    greyUpdateButtons(w);
}

}  // namespace bx::app
