// Connecting and disconnecting the local programmer, and the information
// block logged after a connection.
#include <algorithm>
#include <memory>

#include "app/main_window.h"
#include "app/main_window_control.h"
#include "app/main_window_ids.h"
#include "app/main_window_session.h"
#include "app/programmer_select_dialog.h"
#include "link/device_id.h"
#include "link/programmer_info.h"

namespace bx::app {

namespace {

constexpr const char* kNoProgrammerText = "无编程器链接!!";
constexpr const char* kBusyText = "等待操作完成!!";

// The driver family at the end of the "已连接:" line in the log file.
const char* driverTail(int kind) {
    switch (kind) {
        case PARLINK_KIND_PATH:
            return "  DRV:bxs.sys";
        case PARLINK_KIND_USB:
            return "  DRV:winusb.sys";
        default:
            return "";
    }
}

// Why the last listing left a programmer out (empty when it left none out).
std::string lastProblem(const ParlinkLibrary& parlink) {
    if (!parlink.lastProblem) return {};
    char text[512] = {};
    const int n = parlink.lastProblem(text, int(sizeof text));
    return n > 0 ? std::string(text, size_t(std::min(n, int(sizeof text) - 1))) : std::string();
}

void disconnect(MainWindow& w) {
    w.port.reset();
    w.dialog().setText(kIdentEdit, "");
    w.loop().killTimer(kTimerBlink);
    w.logLine("断开连接...");
    w.refreshState();
}

// The list holds n >= 1 programmers: one is taken as it is, among several
// the operator chooses. Null when no choice was made (the list is given back).
std::unique_ptr<link::UsbPort> choosePort(MainWindow& w, DevNode* head, int n) {
    const ParlinkLibrary& parlink = w.context().parlink;
    if (n == 1) {
        auto port = std::make_unique<link::UsbPort>(parlink.freeDevList);
        port->attach(head);
        return port;
    }
    ProgrammerChoice choice;
    if (ui::Backend* backend = w.context().backend)
        choice = selectProgrammer(*backend, &w.dialog(), listedIdentifications(head));
    if (!choice.chosen()) {
        parlink.freeDevList(head);  // every programmer is free again
        return nullptr;
    }
    return takeSelectedPort(parlink, head, choice.index);
}

}  // namespace

std::string leftOutNote(std::string_view problem) {
    if (problem.empty()) return {};
    // Parlink names the udev rule when a USB programmer may not be opened.
    if (problem.find("udev-rule") != std::string_view::npos)
        return "@255000000USB编程器无访问权限，请安装udev规则 (braxo-cli udev-rule)";
    return "未能打开的编程器: " + std::string(problem);
}

void connectOrDisconnect(MainWindow& w) {
    if (w.remoteState == RemoteClient) return;  // the server drives this programmer
    if (w.remoteState == RemoteServer) {
        if (w.hooks.serverConnect) w.hooks.serverConnect();
        return;
    }
    if (w.searchCount >= 1 && w.searchCount <= 5) {
        w.logLine("正在网络搜索编程器，不能连接本地编程器!!");
        return;
    }
    if (w.updateStep != 0) {
        w.logLine("等待固件升级完成!!");
        return;
    }
    if (w.busy) {
        w.logLine(kBusyText);
        return;
    }
    if (w.port) {
        disconnect(w);
        return;
    }

    w.logLine("连接编程器...");
    const ParlinkLibrary& parlink = w.context().parlink;
    DevNode* head = nullptr;
    const int n = parlink.getOnlineDevList(&head);
    const std::string note = leftOutNote(lastProblem(parlink));
    if (n < 1 || !head) {
        if (head) parlink.freeDevList(head);
        w.logLine(kNoProgrammerText);
        if (!note.empty()) w.logLine(note);
        w.dialog().messageBox(kNoProgrammerText, "", ui::MessageBoxKind::Ok);
        w.refreshState();
        return;
    }
    if (!note.empty()) w.logLine(note);

    std::unique_ptr<link::UsbPort> port = choosePort(w, head, n);
    if (!port) {
        w.refreshState();
        return;
    }
    w.port = std::move(port);
    const std::string hex = link::formatDeviceId(w.port->deviceId);
    w.dialog().setText(kIdentEdit, hex);
    w.log().logLine("已连接:" + hex, driverTail(w.port->node ? w.port->node->kind : 0));

    w.blinkPhase = false;
    w.loop().setTimer(kTimerBlink, kBlinkPeriodMs, [&w](int) { blinkTick(w); });
    std::copy(std::begin(w.port->deviceId), std::end(w.port->deviceId), w.connectedId.begin());

    // A programmer that does not answer the query stays connected; only the
    // information block is missing.
    uint8_t record[link::kInfoRecordLength];
    if (link::queryInfo(*w.port, record, int(sizeof record)) == link::kInfoRecordLength)
        showInfo(w, record);
    w.refreshState();
}

void showInfo(MainWindow& w, const uint8_t* record) {
    w.logLine(link::formatInfo(record));
    // A client's programmer is the server's too.
    if (w.remoteState == RemoteClient) sendPeerFrame(w, remote::encodeProgrammerInfo(record));
}

}  // namespace bx::app
