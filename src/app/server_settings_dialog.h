// "服务器设置" (dialog 155): the server address this PC announces itself to
// and the client name a server sees; opened by the right button on the
// remote button's corner while no session and no search runs.
#pragma once

#include "ui/dialog.h"

namespace bx::app {

class MainWindow;

enum ServerSettingsId : int {
    kServerSettingsDialog = 155,
    kServerAddressEdit = 1075,  // "服务器IP地址", at most 16 characters
    kClientNameEdit = 1076,     // "客户名称"
};

constexpr const char* kDefaultClientName = "BRAXO USER";

ui::DialogTemplate serverSettingsTemplate();

// Runs the dialog over the main window; OK takes both values into the
// window (announcements follow the address) and writes them to bx.ini.
void runServerSettings(MainWindow& window);

}  // namespace bx::app
