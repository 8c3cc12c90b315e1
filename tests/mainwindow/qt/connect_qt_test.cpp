// The real Qt window (offscreen) against one simulated programmer: the
// connect toolbar button, the identification and log it shows, and a
// transfer job whose worker thread reaches the window through the Qt loop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <chrono>
#include <thread>

#include "app/main_window.h"
#include "app/main_window_control.h"
#include "app/main_window_ids.h"
#include "app/startup.h"
#include "link/device_id.h"
#include "link/frames.h"
#include "platform/atomic_file.h"
#include "sim/socket_simulator.h"
#include "temp_dir.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/qt_loop.h"
#include "ui/qt/qt_widgets.h"

namespace bx::app {
namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Handles Qt events until done() holds or the time is up.
bool processUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// What the operator does once the window is up.
void drive(MainWindow& w, const std::string& hex, sim::SocketSimulator& sim) {
    auto& d = static_cast<ui::QtDialog&>(w.dialog());
    QWidget* widget = d.widget();
    auto* bar = widget->findChild<QToolBar*>();
    ASSERT_TRUE(bar);
    QAction* connect = nullptr;
    for (QAction* a : bar->actions())
        if (a->toolTip() == q("连接编程器")) connect = a;
    ASSERT_TRUE(connect);
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(connect));
    ASSERT_TRUE(button);
    button->click();

    auto* ident = qobject_cast<QLineEdit*>(d.controlWidget(kIdentEdit));
    ASSERT_TRUE(ident);
    EXPECT_EQ(ident->text(), q(hex));
    auto* log = dynamic_cast<ui::RichEditWidget*>(d.controlWidget(kLogEdit));
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->toPlainText().contains(q("[09:30:15] 已连接:" + hex + "\n")));
    EXPECT_TRUE(log->toPlainText().contains(q("当前配置限制次数:无限")));
    EXPECT_EQ(connect->toolTip(), q("断开编程器连接"));

    // A job's worker thread sends to the window thread; closing the window
    // is refused until the job has ended (the programmer goes off line
    // after 3000 of the 5000 bytes).
    sim::Faults drop;
    drop.disconnectAfterBytes = 3000;
    sim.setFaults(0, drop);
    ASSERT_TRUE(startPortJob(w, std::vector<uint8_t>(5000, 0x5A), link::JobDownload));
    EXPECT_EQ(d.text(kStatusStatic), "正在下载...");  // the operator sees what runs
    widget->close();
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(log->toPlainText().endsWith(q("等待操作完成!!")));
    EXPECT_TRUE(processUntil([&] { return !w.busy; }, 30000));
    auto* progress = qobject_cast<QProgressBar*>(d.controlWidget(kProgressBar));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->maximum(), 5000);
    EXPECT_EQ(progress->value(), 2048);
    EXPECT_TRUE(log->toPlainText().contains(q("数据传输错误!!!")));
    EXPECT_TRUE(log->toPlainText().contains(q("下载失败!!")));

    widget->close();
    EXPECT_TRUE(d.isClosed());
    EXPECT_TRUE(log->toPlainText().contains(q("BRAXO 退出!!")));
}

TEST(MainWindowQt, ConnectButtonShowsTheProgrammerAndJobsReachTheWindow) {
    test::TempDir data, locks, devices;
    setenv("PARLINK_DEVICE_DIR", devices.path().c_str(), 1);
    unsetenv("PARLINK_USB_IDS");
    sim::SocketSimulator sim;
    std::vector<sim::ProgrammerConfig> configs(1);
    configs[0].uniqueId = sim::defaultUniqueId(7);
    std::string error;
    ASSERT_TRUE(sim.start(devices.path(), configs, &error)) << error;
    uint8_t id[16];
    sim.withCore(0, [&](sim::ProgrammerCore& core) { core.identity(id); });
    const std::string hex = link::formatDeviceId(id);

    ASSERT_EQ(
        writeFileAtomic(data.file("bx.ini"),
                        "START\r\nSERIES_NAME(\"Dorwin.dll\",32,\"UPD78F05\",\"78K0\",\"\",0)\r\n"),
        FileOk);
    QtLoop loop;
    ui::QtBackend backend;
    StartupOptions options;
    options.programDir = PARLINK_DIR;
    options.dataDir = data.path();
    options.instanceDir = locks.path();
    options.now = [] { return LocalTime{2024, 6, 1, 9, 30, 15}; };
    bool ran = false;
    options.onShown = [&](MainWindow& w) {
        // Leave the message handler first: the test drives the event loop.
        QTimer::singleShot(0, [&ran, &hex, &sim, window = &w] {
            ran = true;
            drive(*window, hex, sim);
            auto& d = static_cast<ui::QtDialog&>(window->dialog());
            if (!d.isClosed()) d.close(ui::IdCancel);  // after a failed check
        });
    };
    EXPECT_EQ(runBraxo(backend, loop, options), StartupDone);
    EXPECT_TRUE(ran);
    sim.stop();
}

}  // namespace
}  // namespace bx::app

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
