/*
 * Defines and runs the server settings dialog, which edits the remote address and the customer
 * name. runServerSettings prefills both edits from w.remote and validates them in the OK handler.
 * Only after an OK result does it copy the values into w.remote and write them to the settings
 * file, logging a failed write.
 */
#include "app/server_settings_dialog.h"

#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/remote_settings.h"
#include "app/settings_file.h"

namespace bx::app {

using ui::ControlKind;

ui::DialogTemplate serverSettingsTemplate() {
    ui::DialogTemplate t;
    t.id = kServerSettingsDialog;
    t.caption = "服务器设置";
    t.cx = 220;
    t.cy = 112;
    t.controls = {
        {-1, ControlKind::Static, "服务器IP地址", 10, 12, 56, 10},
        {kServerAddressEdit, ControlKind::Edit, "", 70, 10, 140, 13, ui::StyleNone, 16},
        {-1, ControlKind::Static, "设置此IP后，服务器可连接到本地客户端。", 10, 27, 200, 10},
        {-1, ControlKind::Static, "客户名称", 10, 48, 56, 10},
        {kClientNameEdit, ControlKind::Edit, "", 70, 46, 140, 13},
        {-1, ControlKind::Static, "服务器连接时，看到的客户名称。", 10, 63, 200, 10},
        {ui::IdOk, ControlKind::Button, "确定", 104, 88, 50, 14, ui::StyleDefault},
        {ui::IdCancel, ControlKind::Button, "取消", 160, 88, 50, 14},
    };
    return t;
}

void runServerSettings(MainWindow& w) {
    ui::Backend* backend = w.context().backend;
    // Without a backend, the dialog is not shown and nothing changes.
    if (!backend) return;
    std::unique_ptr<ui::Dialog> window =
        backend->createDialog(serverSettingsTemplate(), &w.dialog());
    std::string address, name;
    window->setEventHandler([&](const ui::Event& e) {
        if (e.kind != ui::EventKind::Command || e.id != ui::IdOk) return false;
        const std::string text = window->text(kServerAddressEdit);
        std::string dotted;
        if (!text.empty() && !isDottedIpv4(text, &dotted)) {
            window->messageBox("服务器IP填写错误!!", "", ui::MessageBoxKind::Ok);
            // Returning true without closing keeps the dialog open for correction.
            return true;  // stays open
        }
        address = text.empty() ? std::string() : dotted;
        // The name is cut to 127 GBK bytes: a name of 70 Chinese characters (140 bytes) keeps its
        // first 63 (126 bytes).
        name = std::string(truncateGbk(window->text(kClientNameEdit), kCustomerNameMax));
        window->close(ui::IdOk);
        return true;
    });
    const int result = backend->runModal(*window, [&] {
        window->setText(kServerAddressEdit, w.remote.address);
        // An unset name shows the default, which is saved if OK is pressed with it unchanged.
        window->setText(kClientNameEdit,
                        w.remote.customerName.empty() ? kDefaultClientName : w.remote.customerName);
        window->setFocus(kServerAddressEdit);
    });
    // The handler captures locals by reference, so it is cleared once runModal returns.
    window->setEventHandler({});
    if (result != ui::IdOk) return;
    // The announcements on the presence tick follow the address.
    w.remote.address = address;
    w.remote.addressConfigured = !address.empty();
    w.remote.customerName = name;
    // w.remote already holds the new values when the write fails, so the running program uses them
    // while the file keeps the old ones.
    if (!writeRemoteSettings(w.dataPath(kSettingsFileName), address, name))
        w.logLine("@255000000bx.ini 写入失败, 服务器设置未保存!!");
}

}  // namespace bx::app
