#include "app/main_window_download.h"

#include "app/main_window.h"
#include "app/main_window_control.h"
#include "app/main_window_ids.h"
#include "codedata/download_project.h"
#include "codedata/project_seal.h"
#include "link/frames.h"

namespace bx::app {

using namespace codedata;

namespace {

void box(MainWindow& w, const char* text) {
    w.dialog().messageBox(text, "", ui::MessageBoxKind::Ok);
}

// May a download start now? Logs the refusals that have a text.
bool mayDownload(MainWindow& w) {
    switch (w.remoteState) {
        case RemoteIdle:
            if (w.updateStep != 0) {
                w.logLine("等待固件升级完成!!");
                return false;
            }
            if (!w.port) return false;
            break;
        case RemoteServer:
            if (!w.clientHasProgrammer) return false;
            break;
        default:
            w.logLine("网络连接事件!!!");
            return false;
    }
    // The button is greyed while a job runs; a command that still comes
    // must not start a second transfer on the same programmer.
    if (w.busy) {
        w.logLine("等待操作完成!!");
        return false;
    }
    return true;
}

// The limit count as the controls give it; false after the message box.
bool readLimit(MainWindow& w, uint32_t* limit) {
    ui::Dialog& d = w.dialog();
    if (!d.isChecked(kLimitCheck)) {
        *limit = kNoLimit;
        return true;
    }
    switch (parseLimitText(d.text(kLimitEdit), limit)) {
        case LimitOk:
            return true;
        case LimitEmpty:
            box(w, "请输入限制次数!!");
            return false;
        default:
            box(w, "限制次数输入有误!!");
            return false;
    }
}

}  // namespace

void installOfflineDownload(MainWindow& window) {
    window.commands[kCmdDownload] = [&window] { offlineDownload(window); };
}

bool readWindowLoader(const MainWindow& window, const std::vector<uint8_t>& paramBlock,
                      std::vector<uint8_t>* loader) {
    // The window's data directory, which tests and installed copies may set apart.
    return readLoaderFile(loaderName(paramBlock), loader, window.context().dataDir);
}

void offlineDownload(MainWindow& w) {
    if (w.codeFileCount == 0 || !w.chip.current || !w.chip.paramBlock) return;
    if (!mayDownload(w)) return;

    w.logLine("数据加密处理...");

    std::vector<uint8_t> loader;
    if (needsLoader(*w.chip.paramBlock) && !readWindowLoader(w, *w.chip.paramBlock, &loader)) {
        w.logLine("@255000000RAM.ini失败!!");
        return;
    }

    uint32_t limit = kNoLimit;
    if (!readLimit(w, &limit)) return;

    // The combined image as the info line shows it; the custom ID settles
    // its fields of the window's block on the way.
    ComposedImage composed;
    std::vector<uint8_t> project;
    if (composeCodeImage(w, &composed) != ComposeOk ||
        buildDownloadProject(*w.chip.paramBlock, composed, loader, &project) != ProjectOk) {
        box(w, "数据解析错误!!");
        return;
    }
    setProjectLimit(project, limit);
    setProjectFiles(project, w.codeFiles.paths);
    if (sealProject(w.connectedId.data(), project, w.startTick) != ProjectOk) {
        box(w, "数据解析错误!!");
        return;
    }

    if (w.remoteState == RemoteServer) {
        w.logLine("发送数据到客户端...");
        if (!w.hooks.sendProject || !w.hooks.sendProject(std::move(project))) {
            w.logLine("@255000000下载失败!!");
            return;
        }
        markJobStarted(w, link::JobSendProjectNet);
        return;
    }
    w.logLine("下载初始化...");
    // startPortJob marks the window busy and greys the two buttons.
    if (!startPortJob(w, std::move(project), link::JobDownload)) w.logLine("@255000000下载失败!!");
}

}  // namespace bx::app
