// The server settings dialog (155) opened by the right button on the remote
// button's corner: presets, the address check, what OK keeps and writes.
#include <gtest/gtest.h>

#include "app/main_window_ids.h"
#include "app/server_settings_dialog.h"
#include "app/settings_file.h"
#include "window_rig.h"

namespace bx::app::test {
namespace {

struct Settings : ::testing::Test {
    void SetUp() override { rig.open(); }

    // The gesture with the dialog run by `script`.
    void open(const std::function<void(ui::HeadlessDialog&)>& script) {
        rig.backend.onModal(kServerSettingsDialog, script);
        EXPECT_TRUE(rig.dialog().rightClick(10, 10, kToolbar));
        rig.backend.onModal(kServerSettingsDialog, {});
    }
    RemoteSettings saved() {
        RemoteSettings s;
        readRemoteSettings(rig.data.file("bx.ini"), &s);
        return s;
    }
    WindowRig rig;
};

TEST_F(Settings, PresetsThenTheAddressAndNameAreKeptAndWritten) {
    open([&](ui::HeadlessDialog& d) {
        EXPECT_EQ(d.caption(), "服务器设置");
        EXPECT_EQ(d.text(kServerAddressEdit), "");
        EXPECT_EQ(d.text(kClientNameEdit), "BRAXO USER");
        d.setText(kServerAddressEdit, "192.168.1.300");
        EXPECT_TRUE(d.click(ui::IdOk));
        // Refused: the dialog stays.
        EXPECT_FALSE(d.isClosed());
        EXPECT_EQ(rig.boxTexts().back(), "服务器IP填写错误!!");
        d.setText(kServerAddressEdit, "192.168.1.30");
        d.setText(kClientNameEdit, "装配线3");
        EXPECT_TRUE(d.click(ui::IdOk));
    });
    MainWindow& w = rig.window();
    EXPECT_EQ(w.remote.address, "192.168.1.30");
    EXPECT_EQ(w.remote.customerName, "装配线3");
    EXPECT_EQ(saved().address, "192.168.1.30");
    EXPECT_EQ(saved().customerName, "装配线3");

    // Presets from the settings now; empty fields clear both.
    open([&](ui::HeadlessDialog& d) {
        EXPECT_EQ(d.text(kServerAddressEdit), "192.168.1.30");
        EXPECT_EQ(d.text(kClientNameEdit), "装配线3");
        d.setText(kServerAddressEdit, "");
        d.setText(kClientNameEdit, "");
        EXPECT_TRUE(d.click(ui::IdOk));
    });
    EXPECT_EQ(w.remote.address, "");
    EXPECT_EQ(w.remote.customerName, "");
    EXPECT_EQ(saved().address, "");
    EXPECT_FALSE(saved().addressConfigured);

    // Cancel keeps everything.
    open([&](ui::HeadlessDialog& d) {
        d.setText(kServerAddressEdit, "10.0.0.9");
        EXPECT_TRUE(d.click(ui::IdCancel));
    });
    EXPECT_EQ(w.remote.address, "");
    EXPECT_EQ(saved().address, "");
    // The family table is still there for the next start.
    chipdb::FamilyTable table;
    EXPECT_TRUE(readSeriesTable(rig.data.file("bx.ini"), &table));
}

}  // namespace
}  // namespace bx::app::test
