/*
 * Builds the about dialog's layout in dialog units and shows it modally, filling in the version
 * and build lines once the dialog is up.
 */
#include "app/about_dialog.h"

#include <memory>
#include <string>

#include "app/version.h"

namespace bx::app {

using ui::ControlKind;

ui::DialogTemplate aboutTemplate() {
    ui::DialogTemplate t;
    t.id = kAboutDialog;
    t.caption = "关于 BRAXO";
    t.cx = 200;
    t.cy = 82;
    t.controls = {
        {kAboutName, ControlKind::Static, "BRAXO 离线下载编程器", 12, 12, 176, 10},
        {kAboutVersion, ControlKind::Static, "", 12, 26, 176, 10},
        {kAboutBuild, ControlKind::Static, "", 12, 40, 176, 10},
        {ui::IdOk, ControlKind::Button, "确定", 138, 60, 50, 15, ui::StyleDefault},
    };
    return t;
}

// The version and build lines start empty in the template and are set in runModal's setup
// callback: the version from the caller, the build from buildDate and buildTime.
void showAbout(ui::Backend& backend, ui::Dialog* owner, std::string_view versionText) {
    std::unique_ptr<ui::Dialog> dialog = backend.createDialog(aboutTemplate(), owner);
    backend.runModal(*dialog, [&] {
        dialog->setText(kAboutVersion, "版本: " + std::string(versionText));
        dialog->setText(kAboutBuild, std::string("编译: ") + buildDate() + " " + buildTime());
    });
}

}  // namespace bx::app
