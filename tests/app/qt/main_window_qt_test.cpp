// Braxo's start-up and log on the real Qt widgets (offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextDocument>
#include <cstdlib>

#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "app/startup.h"
#include "platform/atomic_file.h"
#include "temp_dir.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/qt_loop.h"
#include "ui/qt/qt_widgets.h"

namespace bx::app {
namespace {

// Counts lines the same way as the headless log test: the separators plus one.
int lineCount(const std::string& text) {
    int n = 1;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

// Runs the whole start-up on real widgets with a fixed clock, so the banner's stamp is known. It
// then checks the caption and the banner, that Escape does not close the window, that clearing the
// control starts the next line without a separator, and that the control is trimmed.
TEST(MainWindowQt, StartsShowsTheLogAndKeepsItsRules) {
    test::TempDir data, locks;
    ASSERT_EQ(
        writeFileAtomic(data.file("bx.ini"),
                        "START\r\nSERIES_NAME(\"Dorwin.dll\",32,\"UPD78F05\",\"78K0\",\"\",0)\r\n"),
        FileOk);
    QtLoop loop;
    ui::QtBackend backend;
    StartupOptions options;
    options.programDir = FAKE_PARLINK_FULL_DIR;
    options.dataDir = data.path();
    options.instanceDir = locks.path();
    options.now = [] { return LocalTime{2024, 6, 1, 9, 30, 15}; };
    bool ran = false;
    options.onShown = [&](MainWindow& w) {
        ran = true;
        ui::Dialog& d = w.dialog();
        // The dialog's native handle is the top-level QWidget, so key events can be sent straight
        // to it.
        auto* widget = static_cast<QWidget*>(d.nativeHandle());
        EXPECT_TRUE(widget->isVisible());
        EXPECT_EQ(d.caption(), "BRAXO V2.0.0.1");
        EXPECT_EQ(d.text(kLogEdit), "[2024/06/01 09:30:15] BRAXO Sofware V2.0.0.1\r\n");

        // Escape is consumed: the window stays.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(widget, &escape);
        // processEvents lets any close that Escape might queue take effect before visibility is
        // checked.
        QApplication::processEvents();
        EXPECT_TRUE(widget->isVisible());

        // The menu's "清除" empties the control; the next line starts it.
        auto* rich = dynamic_cast<ui::RichEditWidget*>(
            static_cast<ui::QtDialog&>(d).controlWidget(kLogEdit));
        ASSERT_TRUE(rich);
        w.logLine("@255000000失败");
        // `clearAll` on the rich-edit widget is what the menu's clear entry does; the coloured
        // line logged first gives it something to remove.
        rich->clearAll();
        EXPECT_EQ(d.text(kLogEdit), "");
        w.logLine("after");
        EXPECT_EQ(d.text(kLogEdit), "[09:30:15] after");

        // The control keeps at most the last 20,000 lines.
        std::string block;
        for (int i = 0; i < 10000; ++i) block += "\r\nbulk" + std::to_string(i);
        w.log().appendRaw(block, std::nullopt);
        w.log().appendRaw(block, std::nullopt);
        w.logLine("last");
        const std::string shown = d.text(kLogEdit);
        EXPECT_LE(lineCount(shown), kLogMaxLines);
        EXPECT_GE(lineCount(shown), kLogMaxLines - kLogTrimBatch);
        // The newest line must survive trimming at the end of the control, still with its
        // separator in front.
        EXPECT_TRUE(shown.ends_with("\r\n[09:30:15] last"));

        // Closing with IdCancel ends the loop so `runBraxo` can return StartupDone.
        d.close(ui::IdCancel);
    };
    EXPECT_EQ(runBraxo(backend, loop, options), StartupDone);
    EXPECT_TRUE(ran);
}

// Handles Qt events for a while (a held-back key release arrives).
void settle(int ms) {
    // This keeps handling events for `ms` milliseconds, so timers and held-back events fire inside
    // the callback.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void sendF12(QWidget* target, QEvent::Type type, quint64 ms) {
    QKeyEvent key(type, Qt::Key_F12, Qt::NoModifier);
    // An explicit timestamp lets the test make a release and the press that follows it look
    // simultaneous.
    key.setTimestamp(ms);
    QApplication::sendEvent(target, &key);
}

// The first press must set `f12Held` and start kTimerF12. Fifteen release/press pairs, 33 ms apart
// and each sharing one timestamp, must not end the hold. A lone release 300 ms later, followed by
// 200 ms of event handling, must clear the flag and stop the timer.
TEST(MainWindowQt, HoldingF12UnderAutoRepeatKeepsItsCountRunningUntilTheRelease) {
    test::TempDir data, locks;
    ASSERT_EQ(
        writeFileAtomic(data.file("bx.ini"),
                        "START\r\nSERIES_NAME(\"Dorwin.dll\",32,\"UPD78F05\",\"78K0\",\"\",0)\r\n"),
        FileOk);
    QtLoop loop;
    ui::QtBackend backend;
    StartupOptions options;
    options.programDir = FAKE_PARLINK_FULL_DIR;
    options.dataDir = data.path();
    options.instanceDir = locks.path();
    bool ran = false;
    options.onShown = [&](MainWindow& w) {
        ran = true;
        auto& d = static_cast<ui::QtDialog&>(w.dialog());
        QWidget* log = d.controlWidget(kLogEdit);
        quint64 t = 10000;
        sendF12(log, QEvent::KeyPress, t);
        EXPECT_TRUE(w.f12Held);
        EXPECT_TRUE(loop.timerActive(kTimerF12));
        // X auto-repeat: releases and presses in pairs with one time stamp.
        for (int i = 0; i < 15; ++i) {
            t += 33;
            sendF12(log, QEvent::KeyRelease, t);
            sendF12(log, QEvent::KeyPress, t);
            settle(5);
        }
        settle(200);
        EXPECT_TRUE(w.f12Held) << "the repeats did not end the hold";
        EXPECT_TRUE(loop.timerActive(kTimerF12));

        // No press follows this release, so it is the one that ends the hold.
        sendF12(log, QEvent::KeyRelease, t + 300);
        settle(200);
        EXPECT_FALSE(w.f12Held);
        EXPECT_FALSE(loop.timerActive(kTimerF12));
        d.close(ui::IdCancel);
    };
    EXPECT_EQ(runBraxo(backend, loop, options), StartupDone);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace bx::app

int main(int argc, char** argv) {
    // The last argument 0 keeps a QT_QPA_PLATFORM already set by the caller; otherwise tests run
    // without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The QApplication must exist before any test creates widgets, and it lives until
    // RUN_ALL_TESTS returns.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
