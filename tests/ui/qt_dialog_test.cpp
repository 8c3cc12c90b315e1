// The Qt backend on the offscreen platform: real widgets, driven by code.
#include "ui/qt/qt_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "sample_templates.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_loop.h"
#include "ui/qt/qt_widgets.h"
#include "ui/qt/screenshot.h"
#include "ui/qt/toolbar_icons.h"

namespace bx::ui {
namespace {

class QtDialogTest : public testing::Test {
  protected:
    void open(DialogTemplate t, bool consume = false) {
        dialog.reset(static_cast<QtDialog*>(backend.createDialog(t, nullptr).release()));
        dialog->setEventHandler([this, consume](const Event& e) {
            events.push_back(e);
            return consume;
        });
        dialog->setVisible(true);
        QApplication::processEvents();
    }
    template <typename W>
    W* widget(int id) {
        return qobject_cast<W*>(dialog->controlWidget(id));
    }
    void sendKey(QWidget* target, QEvent::Type type, int key, bool repeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &event);
    }

    QtBackend backend;
    std::unique_ptr<QtDialog> dialog;
    std::vector<Event> events;
};

TEST_F(QtDialogTest, DialogUnitsFollowTheFontLikeWindows) {
    open(test::sampleMainTemplate());
    const BaseUnits u = dialog->units();
    EXPECT_GE(u.x, 4);
    EXPECT_LE(u.x, 12);
    EXPECT_GE(u.y, 10);
    EXPECT_LE(u.y, 24);
    // The dialog and each control sit where the template's dialog units say.
    EXPECT_EQ(dialog->clientRect(-1).cx, dialogUnitsToPixels(470, u.x, 4));
    EXPECT_EQ(dialog->clientRect(-1).cy, dialogUnitsToPixels(312, u.y, 8));
    QWidget* add = dialog->controlWidget(1012);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->geometry(), dialogUnitsToPixels(u, 413, 55, 50, 14));
}

TEST_F(QtDialogTest, ValuesRoundTripThroughTheWidgets) {
    open(test::sampleMainTemplate());
    EXPECT_EQ(dialog->text(1012), "添加");
    EXPECT_EQ(dialog->text(1011), "100");
    EXPECT_FALSE(dialog->isEnabled(1014));
    EXPECT_FALSE(dialog->isShown(1077));
    dialog->setText(1007, "0123456789ABCDEF01234567");
    EXPECT_EQ(dialog->text(1007), "0123456789ABCDEF01234567");
    dialog->setChecked(1010, true);
    EXPECT_TRUE(dialog->isChecked(1010));
    dialog->setEnabled(1014, true);
    EXPECT_TRUE(dialog->isEnabled(1014));

    dialog->setColumns(1008, {{"文件名", 530}, {"数据大小", 180}});
    dialog->addRow(1008, {"a.hex", "0x100"});
    dialog->addRow(1008, {"b.s19", "0x20"});
    dialog->setCell(1008, 0, 1, "0x200");
    EXPECT_EQ(dialog->rowCount(1008), 2);
    EXPECT_EQ(dialog->cell(1008, 0, 1), "0x200");
    dialog->selectRow(1008, 1);
    EXPECT_EQ(dialog->selectedRow(1008), 1);

    dialog->setRange(1017, 0, 1000);
    dialog->setPosition(1017, 250);
    EXPECT_EQ(dialog->position(1017), 250);

    dialog->setToolImages(1000, {"network-wired", "no-such-icon-anywhere"});
    dialog->setToolButtons(1000, {{32771, 0, "连接编程器"}, {0, 0, ""}, {32773, 1, "下载"}});
    dialog->setToolState(1000, 32773, ToolState::Indeterminate);
    dialog->setToolTip(1000, 32771, "断开编程器连接");
    dialog->setToolImage(1000, 32771, 1);
    EXPECT_EQ(dialog->toolState(1000, 32773), ToolState::Indeterminate);
    EXPECT_EQ(dialog->toolTip(1000, 32771), "断开编程器连接");
    EXPECT_EQ(dialog->toolImage(1000, 32771), 1);
    // Code changed all that: no user events.
    EXPECT_TRUE(events.empty());
}

TEST_F(QtDialogTest, UserActionsRaiseEventsAndDisabledWidgetsRefuse) {
    open(test::sampleMainTemplate());
    widget<QPushButton>(1012)->click();
    widget<QCheckBox>(1010)->click();
    widget<QCheckBox>(1014)->click();  // disabled: no effect
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, EventKind::Command);
    EXPECT_EQ(events[0].id, 1012);
    EXPECT_EQ(events[1].id, 1010);
    EXPECT_TRUE(dialog->isChecked(1010));
    EXPECT_FALSE(dialog->isChecked(1014));

    dialog->setToolButtons(1000, {{32771, 0, "连接编程器"}, {32773, 1, "下载"}});
    dialog->setToolState(1000, 32773, ToolState::Indeterminate);
    auto* bar = widget<QToolBar>(1000);
    ASSERT_NE(bar, nullptr);
    events.clear();
    for (QAction* a : bar->actions()) a->trigger();  // a greyed action does not trigger
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 32771);
}

TEST_F(QtDialogTest, TreeSelectionByCodeRaisesSelChangedOtherSettersDoNot) {
    open(test::sampleConfigTemplate());
    TreeItem series = dialog->addTreeItem(1022, 0, "78K0R", 1);
    TreeItem model = dialog->addTreeItem(1022, series, "UPD78F1166", 2);
    dialog->addTab(1023, "编程参数");
    dialog->addTab(1023, "自定义ID");
    dialog->setCurrentTab(1023, 1);
    dialog->setText(1026, "F1166");
    EXPECT_TRUE(events.empty());
    dialog->selectTreeItem(1022, model);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::SelChanged);
    EXPECT_EQ(dialog->selectedTreeItem(1022), model);
    EXPECT_EQ(dialog->treeItemData(1022, model), 2);
    EXPECT_EQ(dialog->treeChildren(1022, series), std::vector<TreeItem>{model});
    EXPECT_EQ(dialog->currentTab(1023), 1);
    dialog->clearTree(1022);
    EXPECT_EQ(dialog->treeItemText(1022, model), "");  // a stale handle is refused, not followed
}

TEST_F(QtDialogTest, RichEditRunsKeepColourBoldAndCrlfLines) {
    open(test::sampleMainTemplate());
    dialog->setText(1004, "banner\r\n");
    dialog->appendRich(1004, "\r\n[10:00:00] ", std::nullopt, false);
    dialog->appendRich(1004, "操作成功!! ", 0x00FF00, true);
    EXPECT_EQ(dialog->text(1004), "banner\r\n\r\n[10:00:00] 操作成功!! ");
    auto* rich = widget<QTextEdit>(1004);
    ASSERT_NE(rich, nullptr);
    QTextCursor cursor(rich->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left);  // inside the green run
    const QTextCharFormat f = cursor.charFormat();
    EXPECT_EQ(f.foreground().color(), QColor(0, 255, 0));
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
    dialog->trimRichLines(1004, 1);
    EXPECT_EQ(dialog->text(1004), "[10:00:00] 操作成功!! ");
    dialog->clearRich(1004);
    EXPECT_EQ(dialog->text(1004), "");
}

TEST_F(QtDialogTest, KeysAndRightClicksReachTheHandlerBeforeTheWidget) {
    open(test::sampleMainTemplate(), /*consume=*/true);
    QWidget* edit = dialog->controlWidget(1011);
    sendKey(edit, QEvent::KeyPress, Qt::Key_F12);
    sendKey(edit, QEvent::KeyPress, Qt::Key_F12, /*repeat=*/true);  // auto-repeat: not raised
    sendKey(edit, QEvent::KeyRelease, Qt::Key_F12);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QApplication::sendEvent(edit, &typed);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, EventKind::KeyDown);
    EXPECT_EQ(events[0].value, KeyF12);
    EXPECT_EQ(events[0].id, 1011);
    EXPECT_EQ(events[1].kind, EventKind::KeyUp);
    EXPECT_EQ(dialog->text(1011), "100");  // the consumed "5" never reached the edit

    events.clear();
    QWidget* list = dialog->controlWidget(1008);
    const QPoint at(12, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, list->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::RightButtonDown);
    EXPECT_EQ(events[0].id, 1008);
    EXPECT_EQ(events[0].x, 12);
    EXPECT_EQ(events[0].y, 20);
}

TEST_F(QtDialogTest, LogControlDropsTypedAsciiButTakesOtherCharacters) {
    open(test::sampleMainTemplate());
    QWidget* rich = dialog->controlWidget(1004);
    QKeyEvent ascii(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(rich, &ascii);
    QKeyEvent chinese(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("中"));
    QApplication::sendEvent(rich, &chinese);
    EXPECT_EQ(dialog->text(1004), "中");
}

TEST_F(QtDialogTest, EscapeAndCloseBoxFollowTheHandlersAnswer) {
    open(test::sampleMainTemplate(), /*consume=*/true);
    sendKey(dialog->controlWidget(1011), QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(dialog->widget()->close());  // Close consumed: stays open
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isClosed());

    open(test::sampleConfigTemplate(), /*consume=*/false);
    sendKey(dialog->controlWidget(1026), QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_EQ(dialog->result(), IdCancel);
}

TEST_F(QtDialogTest, ModalRunEndsWithTheButtonPressed) {
    open(test::sampleMainTemplate());
    auto config = backend.createDialog(test::sampleConfigTemplate(), dialog.get());
    auto* d = static_cast<QtDialog*>(config.get());
    QTimer::singleShot(0, [d] { qobject_cast<QPushButton*>(d->controlWidget(IdOk))->click(); });
    EXPECT_EQ(backend.runModal(*config, [&] { config->setText(1026, "x"); }), IdOk);
    EXPECT_FALSE(config->isVisible());
}

TEST_F(QtDialogTest, MessageBoxShowsChineseButtonsAndMapsTheAnswer) {
    open(test::sampleMainTemplate());
    QString caption, text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("是")) b->click();
    });
    EXPECT_EQ(dialog->messageBox("覆盖?", "", MessageBoxKind::YesNo), IdYes);
    EXPECT_EQ(caption, QStringLiteral("BRAXO"));
    EXPECT_EQ(text, QStringLiteral("覆盖?"));
}

TEST_F(QtDialogTest, KeysInAMessageBoxStayInTheBox) {
    open(test::sampleMainTemplate());
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QWidget* target = box->focusWidget() ? box->focusWidget() : box;
        sendKey(target, QEvent::KeyPress, Qt::Key_Return);
        sendKey(target, QEvent::KeyRelease, Qt::Key_Return);
        if (box->isVisible()) box->buttons().front()->click();
    });
    EXPECT_EQ(dialog->messageBox("x", "", MessageBoxKind::Ok), IdOk);
    // The dialog under the box saw neither the key nor a button press.
    for (const Event& e : events) {
        EXPECT_NE(e.kind, EventKind::KeyDown);
        EXPECT_NE(e.kind, EventKind::Command) << e.id;
    }
}

TEST_F(QtDialogTest, FileDialogGetsTheTranslatedFilterAndTitle) {
    open(test::sampleMainTemplate());
    QStringList filters;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(fd, nullptr);
        filters = fd->nameFilters();
        title = fd->windowTitle();
        fd->reject();
    });
    EXPECT_EQ(
        dialog->openFileDialog("Fireware Files (*.binbx)|*.binbx; *.hex|Prog File (*.hex)|*.hex||",
                               "选择固件文件"),
        std::nullopt);
    EXPECT_EQ(title, QStringLiteral("选择固件文件"));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Fireware Files (*.binbx) (*.binbx *.hex)"),
                                    QStringLiteral("Prog File (*.hex) (*.hex)")}));
}

TEST_F(QtDialogTest, PagesSitInsideTheTabControlAndPassKeysToTheirDialog) {
    open(test::sampleConfigTemplate(), /*consume=*/true);
    auto page = dialog->createChild(test::samplePageTemplate(), 1023);
    auto* p = static_cast<QtDialog*>(page.get());
    EXPECT_EQ(p->widget()->parentWidget(), dialog->controlWidget(1023));
    EXPECT_FALSE(page->isVisible());
    page->placePixels({1, 24, 300, 150});
    page->setVisible(true);
    EXPECT_EQ(p->widget()->geometry(), QRect(1, 24, 300, 150));
    sendKey(p->controlWidget(1082), QEvent::KeyPress, Qt::Key_F6);
    ASSERT_EQ(events.size(), 1u);  // the page has no handler: its dialog gets it
    EXPECT_EQ(events[0].value, KeyF6);
}

TEST_F(QtDialogTest, ResizableWindowStretchesAnchoredControls) {
    DialogTemplate t = test::sampleMainTemplate();
    t.resizable = true;
    for (auto& c : t.controls) {
        if (c.id == 1004) c.style |= StyleAnchorRight | StyleAnchorBottom;
        if (c.id == 1012) c.style |= StyleMoveRight;
    }
    open(t);
    QWidget* log = dialog->controlWidget(1004);
    QWidget* add = dialog->controlWidget(1012);
    const QRect logBefore = log->geometry(), addBefore = add->geometry();
    dialog->widget()->resize(dialog->widget()->size() + QSize(100, 60));
    QApplication::processEvents();
    EXPECT_EQ(log->geometry(), logBefore.adjusted(0, 0, 100, 60));
    EXPECT_EQ(add->geometry(), addBefore.translated(100, 0));
}

TEST_F(QtDialogTest, ScreenshotShowsTheDialogWithChineseText) {
    DialogTemplate t = test::sampleMainTemplate();
    t.caption = "BRAXO V2.0.0.1";
    open(t);
    dialog->setToolImages(1000, {"network-workgroup", "network-wired", "preferences-system",
                                 "document-save", "system-software-update", "help-about"});
    dialog->setToolButtons(1000, {{32779, 0, "远程连接"},
                                  {32771, 1, "连接编程器"},
                                  {0, 0, ""},
                                  {32772, 2, "芯片配置"},
                                  {32773, 3, "下载"},
                                  {0, 0, ""},
                                  {32780, 4, "固件更新"},
                                  {0, 0, ""},
                                  {32774, 5, "关于"}});
    dialog->setToolState(1000, 32773, ToolState::Indeterminate);
    dialog->setColumns(1008, {{"文件名", 530}, {"数据大小", 180}});
    dialog->addRow(1008, {"/home/user/代码.hex", "0x00008000"});
    dialog->setText(1018, "离线下载");
    dialog->setTextColour(1018, 0x9914D1);
    dialog->setText(1004, "[2015/08/10 23:02:49] BRAXO Sofware V2.0.0.1\r\n");
    dialog->appendRich(1004, "\r\n[23:02:50] 连接编程器...", std::nullopt, false);
    dialog->appendRich(1004, "\r\n[23:02:51] 无编程器链接!! ", 0x0000FF, true);

    const auto dir =
        std::filesystem::temp_directory_path() / ("bx-shot-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "main.png").string();
    ASSERT_TRUE(saveScreenshot(*dialog, path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), dialog->widget()->width() * int(image.devicePixelRatio()));
    // The "添加" button's face holds dark text pixels: the glyphs rendered.
    const QRect button = dialog->controlWidget(1012)->geometry().adjusted(4, 4, -4, -4);
    int dark = 0;
    for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 10);
    if (const char* keep = std::getenv("BX_SCREENSHOT_SAMPLE")) saveScreenshot(*dialog, keep);
    std::filesystem::remove_all(dir);
}

TEST(QtToolbarIcons, ThemeIconsAndADrawnFallback) {
    EXPECT_FALSE(toolbarIcon("no-such-icon-anywhere").isNull());
    EXPECT_FALSE(drawnIcon("x").pixmap(48, 48).isNull());
}

TEST(QtLoopTest, WorkerSendWaitsForTheGuiThreadAndTimersFire) {
    QtLoop loop;
    std::atomic<bool> returned{false};
    intptr_t result = 0;
    loop.setHandler(MsgJob, [&](uintptr_t w, intptr_t l) {
        EXPECT_TRUE(loop.onWindowThread());
        return intptr_t(w + uintptr_t(l));
    });
    EXPECT_EQ(loop.send(MsgJob, 1, 2), 3);  // from the GUI thread: at once
    std::thread worker([&] {
        result = loop.send(MsgJob, 40, 2);
        returned = true;
    });
    std::vector<int> ticks;
    loop.setTimer(401, 5, [&](int id) {
        ticks.push_back(id);
        if (ticks.size() == 3) loop.killTimer(id);
    });
    const uint64_t end = loop.tickMs() + 5000;
    while ((!returned || ticks.size() < 3) && loop.tickMs() < end)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ticks, (std::vector<int>{401, 401, 401}));
    EXPECT_FALSE(loop.timerActive(401));
}

}  // namespace
}  // namespace bx::ui

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
