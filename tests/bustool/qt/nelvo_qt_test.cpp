// Nelvo on the real Qt widgets (offscreen) against a simulated programmer
// behind a pseudo-terminal: the exchange thread reaches the window through
// the Qt loop, and the status poll runs on a real Qt timer to the end of a
// programming run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <thread>

#include "bus/pty_bus.h"
#include "bustool/tool_window.h"
#include "bustool/tool_window_ids.h"
#include "temp_dir.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/qt_loop.h"

namespace bx::bus {
namespace {

// Pumps the Qt loop in slices of at most 20 ms with short sleeps until done holds or time runs
// out. It then asks done once more, so a result landing at the deadline still counts. Answers from
// the exchange thread reach the window only through this loop, so without the pumping the log
// would never change.
bool processUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

void drive(ToolWindow& w) {
    auto& d = static_cast<ui::QtDialog&>(w.dialog());
    auto button = [&](int id) { return qobject_cast<QPushButton*>(d.controlWidget(id)); };
    auto* log = qobject_cast<QTextEdit*>(d.controlWidget(kLogEdit));
    ASSERT_TRUE(log);
    const auto logged = [&](const char* text) {
        return log->toPlainText().contains(QString::fromUtf8(text));
    };
    // Opening takes effect on the click itself; only the exchanges below need the loop pumped.
    button(kOpenButton)->click();
    ASSERT_TRUE(w.portOpen());
    EXPECT_EQ(button(kOpenButton)->text(), QStringLiteral("关闭"));

    button(kReadConfigButton)->click();
    // The file name is logged after the model, so waiting for it also means the model edit has
    // been filled.
    ASSERT_TRUE(processUntil([&] { return logged("代码文件名:app.hex"); }, 10000))
        << log->toPlainText().toStdString();
    EXPECT_EQ(qobject_cast<QLineEdit*>(d.controlWidget(kModelEdit))->text(),
              QStringLiteral("UPD78F0500"));

    button(kProgramButton)->click();
    ASSERT_TRUE(processUntil([&] { return logged("PROGRAM_OK"); }, 15000))
        << log->toPlainText().toStdString();
    EXPECT_TRUE(logged("编程结束!!"));
    // Once the final status is in, the follow-up has stopped.
    EXPECT_FALSE(w.following());
}

TEST(NelvoQt, ReadsTheConfigurationAndFollowsAProgrammingRun) {
    test::TempDir dir;
    bussim::SimProgrammer p;
    p.counter = 3;
    // Programming takes 300 on the model's clock, and the port runs at 4800 baud.
    bussim::PtyBus bus(bussim::BusModel({p}, 300), 4800);
    std::string why;
    ASSERT_TRUE(bus.start(&why)) << why;

    QtLoop loop;
    ui::QtBackend backend;
    NelvoOptions options;
    options.extraPorts = {portEntryForPath(bus.path())};
    options.logPath = dir.file("Nelvo.log");
    bool ran = false;
    // singleShot(0) runs drive from inside the running Qt loop, where its event pumping and the
    // exchange thread's messages work. Closing the dialog with IdCancel then lets runNelvo return.
    options.onShown = [&](ToolWindow& w) {
        QTimer::singleShot(0, [&ran, window = &w] {
            ran = true;
            drive(*window);
            window->dialog().close(ui::IdCancel);
        });
    };
    runNelvo(backend, loop, options);
    EXPECT_TRUE(ran);
    // One completed run moves the counter from 3 to 4.
    EXPECT_EQ(bus.withModel([](bussim::BusModel& m) { return m.programmers()[0].counter; }), 4);
}

}  // namespace
}  // namespace bx::bus

int main(int argc, char** argv) {
    // The third argument 0 keeps any platform already set in the environment. QApplication is
    // created before the tests run so that widgets can be built.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
