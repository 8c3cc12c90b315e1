#include "app/main_window.h"

#include <cstdio>

#include "app/firmware_maker_dialog.h"
#include "app/main_window_control.h"
#include "app/main_window_dats.h"
#include "app/main_window_download.h"
#include "app/main_window_ids.h"
#include "app/main_window_remote.h"
#include "app/main_window_session.h"
#include "app/main_window_template.h"
#include "app/main_window_update.h"
#include "app/settings_file.h"
#include "app/version.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace bx::app {

namespace {

constexpr const char* kBadSettingsText = "程序初始化失败!!请检查bx.ini文件!!";
constexpr const char* kModeText = "离线下载";

}  // namespace

MainWindow::MainWindow(ui::Dialog& dialog, WindowLoop& loop, MainWindowContext context)
    : dialog_(dialog), loop_(loop), context_(std::move(context)), log_(&dialog, context_.now) {
    dialog_.setEventHandler([this](const ui::Event& e) { return handleEvent(e); });
    commands[kLimitCheck] = [this] {
        dialog_.setEnabled(kLimitEdit, dialog_.isChecked(kLimitCheck));
    };
    installOperationControl(*this);
    installCodeFileCommands(*this);
    installChipConfig(*this);
    installOfflineDownload(*this);
    installRemote(*this);
    installFirmwareUpdate(*this);
    installSession(*this);
    startTick = uint32_t(steadyTickMs());
    chip.saveProject = [this] { saveWindowDats(*this); };
    hooks.firmwareFileMaker = [this] {
        if (context_.backend) runFirmwareMakerDialog(*context_.backend, &dialog_);
    };
}

MainWindow::~MainWindow() {
    uninstallOperationControl(*this);
    stopRemote(*this);
    uninstallFirmwareUpdate(*this);
    for (int timer : {kTimerBlink, kTimerPresence, kTimerF12}) loop_.killTimer(timer);
    dialog_.setEventHandler({});
}

std::string MainWindow::dataPath(std::string_view name) const {
    return joinPath(context_.dataDir, name);
}

bool MainWindow::initDialog() {
    // The window icon comes from the program's entry point (the backend's
    // application icon).

    std::string why;
    if (!readSeriesTable(dataPath(kSettingsFileName), &familyTable, &why)) {
        std::fprintf(stderr, "Braxo: %s\n", why.c_str());
        dialog_.messageBox(kBadSettingsText, "", ui::MessageBoxKind::Ok);
        dialog_.close(ui::IdCancel);
        return false;
    }

    // The hidden network list dialog (144) and the discovery endpoint (7730).
    startRemote(*this);

    loop_.setTimer(kTimerPresence, kPresencePeriodMs, [this](int) { onPresenceTimer(); });

    readRemoteSettings(dataPath(kSettingsFileName), &remote);

    buildToolbar();
    dialog_.setColumns(kCodeFileList, {{"文件名", 530}, {"数据大小", 180}});

    // Project options before a saved project applies its own.
    dialog_.setChecked(kLimitCheck, true);
    dialog_.setText(kLimitEdit, "100");
    dialog_.setChecked(kFillCheck, true);
    dialog_.setText(kFillEdit, "FF");
    dialog_.setText(kSendEdit, "");

    // Records dropped, and records loaded with a value cut to its field.
    const std::vector<std::string> droppedRecords = loadChipList(*this);
    // The saved project: limit controls, parameter block and its model.
    loadWindowDats(*this);

    // The message area with the send box hidden.
    for (int id : {kSendGroup, kSendEdit, kSendButton}) dialog_.setShown(id, false);
    dialog_.setText(kInfoStatic, "");
    dialog_.setText(kModeStatic, kModeText);
    dialog_.setTextColour(kModeStatic, kModeColour);

    versionText = app::versionText();
    dialog_.setCaption("BRAXO " + versionText);

    log_.openLog(versionText, dataPath("braxo.log"), context_.buildDate, context_.buildTime);
    // Reported only now: lines logged before the log is opened are replaced
    // by its banner and never reach the file.
    // A database with thousands of broken records must not flood the window:
    // the first lines are shown, the rest go to braxo.log only.
    constexpr size_t kDroppedShown = 20;
    for (size_t i = 0; i < droppedRecords.size() && i < kDroppedShown; ++i)
        logLine(droppedRecords[i]);
    if (droppedRecords.size() > kDroppedShown) {
        log_.logLinesToFile({droppedRecords.begin() + kDroppedShown, droppedRecords.end()});
        logLine("@255000000bxchip.cps 另有" +
                std::to_string(droppedRecords.size() - kDroppedShown) +
                "条记录问题未显示, 详见braxo.log");
    }
    refreshState();
    return true;
}

void MainWindow::buildToolbar() {
    dialog_.setToolImages(kToolbar, mainToolImages());
    dialog_.setToolButtons(kToolbar, mainToolButtons());
    dialog_.setToolState(kToolbar, kCmdBlankCheck, ui::ToolState::Hidden);
    dialog_.setToolState(kToolbar, kCmdErase, ui::ToolState::Hidden);
}

bool MainWindow::handleEvent(const ui::Event& e) {
    switch (e.kind) {
        case ui::EventKind::Command: {
            auto it = commands.find(e.id);
            if (it == commands.end()) return e.id == ui::IdOk || e.id == ui::IdCancel;
            auto handler = it->second;  // a copy: the handler may replace itself
            handler();
            return true;
        }
        case ui::EventKind::KeyDown:
        case ui::EventKind::KeyUp:
        case ui::EventKind::RightButtonDown:
            return filterInput(*this, e);
        case ui::EventKind::Close:
            return onClose();
        default:
            return false;
    }
}

bool MainWindow::onClose() {
    if (busy) {
        logLine("等待操作完成!!");
        return true;
    }
    // In a remote session the peer is told before the window closes.
    if (hooks.closing) hooks.closing();
    logLine("BRAXO 退出!!");
    saveWindowDats(*this);
    dialog_.close(ui::IdCancel);
    return true;
}

void MainWindow::onPresenceTimer() {
    presenceTick(*this);
}

}  // namespace bx::app
