// The Qt backend on the offscreen platform: real widgets, driven by code.
#include "ui/qt/qt_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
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
#include <QTreeWidget>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sample_templates.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_loop.h"
#include "ui/qt/qt_widgets.h"
#include "ui/qt/screenshot.h"
#include "ui/qt/toolbar_icons.h"

namespace bx::ui {
namespace {

// Fixture like the headless one, but with real Qt widgets: open shows the dialog and lets Qt
// process the show and layout before a test sends input, and events keeps what the handler saw.
class QtDialogTest : public testing::Test {
  protected:
    void open(DialogTemplate t, bool consume = false) {
        // The dialog from createDialog is taken as a QtDialog, and resetting frees the dialog from
        // any previous open.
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
        // The event carries no text, so it stands for a bare key, not a typed character.
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &event);
    }
    // A key event at a time stamp of its own (ms), as the window system sends it.
    void sendKeyAt(QWidget* target, QEvent::Type type, int key, quint64 ms, bool repeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        event.setTimestamp(ms);
        QApplication::sendEvent(target, &event);
    }
    // Press and release, each later than the last key.
    void tap(QWidget* target, int key) {
        // clock_ moves 100 ms per event, so each tap is later than any key event before it and is
        // never read as an auto-repeat pair.
        sendKeyAt(target, QEvent::KeyPress, key, clock_ += 100);
        sendKeyAt(target, QEvent::KeyRelease, key, clock_ += 100);
    }
    // Runs the modal box `show` opens and types `key` into it; false when
    // the key left the box open (it is then closed, so the test goes on).
    bool typeIntoBox(int key, const std::function<void()>& show) {
        bool closedByKey = true;
        // messageBox blocks in the box's own modal loop, so this zero-delay timer fires while the
        // box is up and types into its focus widget.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // An ASSERT failure here returns from this lambda only, not from the test.
            ASSERT_NE(box, nullptr);
            tap(box->focusWidget() ? box->focusWidget() : box, key);
        });
        // After 1.5 s a box still open is closed and the key is reported as ignored, so a box that
        // ignores the key cannot hang the test.
        QTimer::singleShot(1500, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                closedByKey = false;
                box->done(0);
            }
        });
        show();
        return closedByKey;
    }
    // The events of a kind (and key) the handler saw.
    std::vector<EventKind> keyEvents(int key) const {
        std::vector<EventKind> out;
        // Only KeyDown and KeyUp events for this key are kept, in the order they arrived.
        for (const Event& e : events)
            if ((e.kind == EventKind::KeyDown || e.kind == EventKind::KeyUp) && e.value == key)
                out.push_back(e.kind);
        return out;
    }
    // Lets a held-back key release arrive.
    void settleKeys() {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    quint64 clock_ = 1000;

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
    // Control 1012 sits at (413, 55) and is 50 by 14 dialog units.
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

    // The second image name matches no icon and is still accepted; the icon test below shows the
    // drawn fallback used for such a name.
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
    // Clicking the widget goes through Qt's own click path and raises a Command. A disabled
    // checkbox ignores the click, so only two events arrive.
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
    // Every action is triggered, but the indeterminate 32773 is greyed, so only 32771 reaches the
    // handler.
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
    // Selecting by code is the one setter that raises SelChanged; the tabs and text set before
    // raised nothing.
    dialog->selectTreeItem(1022, model);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::SelChanged);
    EXPECT_EQ(dialog->selectedTreeItem(1022), model);
    EXPECT_EQ(dialog->treeItemData(1022, model), 2);
    EXPECT_EQ(dialog->treeChildren(1022, series), std::vector<TreeItem>{model});
    EXPECT_EQ(dialog->currentTab(1023), 1);
    // After clearTree, model is a stale handle and reads as empty text.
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
    // Moving one position left from the end puts the cursor inside the last, green bold run, so
    // its format is the one read.
    cursor.movePosition(QTextCursor::Left);  // inside the green run
    const QTextCharFormat f = cursor.charFormat();
    // The colour 0x00FF00 becomes QColor(0, 255, 0).
    EXPECT_EQ(f.foreground().color(), QColor(0, 255, 0));
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
    // Trimming to one line keeps the text after the last CRLF.
    dialog->trimRichLines(1004, 1);
    EXPECT_EQ(dialog->text(1004), "[10:00:00] 操作成功!! ");
    dialog->clearRich(1004);
    EXPECT_EQ(dialog->text(1004), "");
}

// The handler runs before the widget and consumes the event. A press flagged as auto-repeat is not
// raised, so the events are F12 down, F12 up and 5 down, and the consumed "5" never reaches edit
// 1011.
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
    // The right-button press raises RightButtonDown with coordinates local to the list widget.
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
    // An ASCII character typed into the log control is dropped, while a character outside ASCII is
    // inserted.
    QKeyEvent ascii(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(rich, &ascii);
    QKeyEvent chinese(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("中"));
    QApplication::sendEvent(rich, &chinese);
    EXPECT_EQ(dialog->text(1004), "中");
}

// A consumed Escape leaves the dialog open, and because the handler also consumes Close, close()
// on the widget returns false. Without consumption, Escape ends the dialog with IdCancel.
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

// Return in an edit presses the default button, Return on a focused button presses that button,
// Escape cancels, and other keys leave the dialog open. Each case opens a fresh dialog, which
// drops the previous one.
TEST_F(QtDialogTest, ReturnAndEscapeActOnTheDialogTheyAreTypedIn) {
    struct Case {
        const char* name;
        int focus;  // control with the focus
        int key;
        bool closed;
        int result;
    } cases[] = {
        {"ReturnInAnEditPressesTheDefaultButton", 1026, Qt::Key_Return, true, IdOk},
        {"ReturnOnAFocusedButtonPressesThatButton", IdCancel, Qt::Key_Return, true, IdCancel},
        {"EscapeCancels", 1026, Qt::Key_Escape, true, IdCancel},
        {"OtherKeysDoNothing", 1026, Qt::Key_A, false, 0},
    };
    for (const Case& c : cases) {
        open(test::sampleConfigTemplate());
        tap(dialog->controlWidget(c.focus), c.key);
        EXPECT_EQ(dialog->isClosed(), c.closed) << c.name;
        if (c.closed) {
            EXPECT_EQ(dialog->result(), c.result) << c.name;
        }
    }
}

TEST_F(QtDialogTest, AnOpenComboListKeepsReturnAndEscape) {
    DialogTemplate t = test::sampleConfigTemplate();
    // An extra combo box is added to the config template for this test.
    t.controls.push_back({1057, ControlKind::ComboBox, "", 244, 7, 60, 47});
    open(t);
    for (const char* item : {"复位关闭电源", "复位运行"}) dialog->addItem(1057, item);
    dialog->setCurrentIndex(1057, 0);
    auto* combo = widget<QComboBox>(1057);
    ASSERT_NE(combo, nullptr);

    // Return picks the item in the list and closes only the list.
    combo->showPopup();
    QApplication::processEvents();
    QWidget* list = combo->view();
    ASSERT_TRUE(list->isVisible());
    tap(list, Qt::Key_Down);
    tap(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_EQ(dialog->currentIndex(1057), 1);

    // Escape closes the list and leaves the dialog with its values.
    combo->showPopup();
    QApplication::processEvents();
    ASSERT_TRUE(list->isVisible());
    tap(list, Qt::Key_Up);
    tap(list, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_EQ(dialog->currentIndex(1057), 1);
}

// Return presses each box's default answer. Escape gives IdOk on an Ok box, IdNo on a YesNo box
// and IdCancel on an OkCancel box. Even with a window below that consumes every key, the box gets
// these keys and the window's handler never sees them.
TEST_F(QtDialogTest, MessageBoxesCloseWithReturnAndEscape) {
    // The window under the box consumes Return and Escape, as the main
    // window does: the box still gets them.
    open(test::sampleMainTemplate(), /*consume=*/true);
    struct Case {
        MessageBoxKind kind;
        int key;
        int answer;
    } cases[] = {
        {MessageBoxKind::Ok, Qt::Key_Return, IdOk},
        {MessageBoxKind::Ok, Qt::Key_Escape, IdOk},
        {MessageBoxKind::YesNo, Qt::Key_Return, IdYes},
        {MessageBoxKind::YesNo, Qt::Key_Escape, IdNo},
        {MessageBoxKind::OkCancel, Qt::Key_Return, IdOk},
        {MessageBoxKind::OkCancel, Qt::Key_Escape, IdCancel},
    };
    for (const Case& c : cases) {
        int answer = -1;
        EXPECT_TRUE(
            typeIntoBox(c.key, [&] { answer = dialog->messageBox("无编程器链接!!", "", c.kind); }))
            << int(c.kind) << " key " << c.key;
        EXPECT_EQ(answer, c.answer) << int(c.kind) << " key " << c.key;
    }
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_TRUE(keyEvents(KeyReturn).empty()) << "keys in the box are not the window's";
    EXPECT_TRUE(keyEvents(KeyEscape).empty());
}

TEST_F(QtDialogTest, EscapeOnABoxOverADialogClosesOnlyTheBox) {
    open(test::sampleConfigTemplate());
    // Whichever key closes the box, the dialog under it stays open and visible.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        EXPECT_TRUE(typeIntoBox(key, [&] {
            dialog->messageBox("输入有误!!", "设置地址", MessageBoxKind::Ok);
        })) << key;
        EXPECT_FALSE(dialog->isClosed()) << key;
        EXPECT_TRUE(dialog->isVisible()) << key;
    }
}

// Starting at 5000 ms, twenty repeat pairs 33 ms apart end at 5660 ms. Each pair is a release and
// a press with the same time stamp, half of them flagged as auto-repeat, and together they count
// as one held press.
TEST_F(QtDialogTest, F12HeldWithAutoRepeatIsOnePressAndOneRelease) {
    open(test::sampleMainTemplate(), /*consume=*/true);
    QWidget* edit = dialog->controlWidget(1011);
    quint64 t = 5000;
    sendKeyAt(edit, QEvent::KeyPress, Qt::Key_F12, t);
    // Repeats as X sends them: a release and a press with one time stamp,
    // marked as auto-repeat by Qt or not.
    for (int i = 0; i < 20; ++i) {
        t += 33;
        const bool marked = i % 2 == 0;
        sendKeyAt(edit, QEvent::KeyRelease, Qt::Key_F12, t, marked);
        sendKeyAt(edit, QEvent::KeyPress, Qt::Key_F12, t, marked);
    }
    EXPECT_EQ(keyEvents(KeyF12), std::vector<EventKind>{EventKind::KeyDown});
    settleKeys();
    // Settling does not report a release that a press with the same time stamp followed.
    EXPECT_EQ(keyEvents(KeyF12), std::vector<EventKind>{EventKind::KeyDown})
        << "the key is still down";

    // The real release, then a new press later: each is reported.
    sendKeyAt(edit, QEvent::KeyRelease, Qt::Key_F12, t += 400);
    settleKeys();
    EXPECT_EQ(keyEvents(KeyF12), (std::vector<EventKind>{EventKind::KeyDown, EventKind::KeyUp}));
    // The next press and release at 6110 and 6160 ms carry different time stamps, so they form a
    // new press and release.
    sendKeyAt(edit, QEvent::KeyPress, Qt::Key_F12, t += 50);
    sendKeyAt(edit, QEvent::KeyRelease, Qt::Key_F12, t += 50);
    // Another key's press does not wait for the release to settle.
    sendKeyAt(edit, QEvent::KeyPress, Qt::Key_F6, t += 10);
    EXPECT_EQ(keyEvents(KeyF12), (std::vector<EventKind>{EventKind::KeyDown, EventKind::KeyUp,
                                                         EventKind::KeyDown, EventKind::KeyUp}));
    EXPECT_EQ(keyEvents(KeyF6), std::vector<EventKind>{EventKind::KeyDown});
}

TEST_F(QtDialogTest, TheRowThatLooksChosenIsTheSelectedRowFocusedOrNot) {
    open(test::sampleMainTemplate());
    dialog->setColumns(1008, {{"编号", 50}, {"编程器ID", 250}});
    dialog->addRow(1008, {"1", "53494D000000000000000001"});
    dialog->addRow(1008, {"2", "53494D000000000000000002"});
    auto* list = widget<QTreeWidget>(1008);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dialog->selectedRow(1008), -1);
    // The list takes the focus and puts its focus frame on the first row, as
    // Qt does: that row is then the selected one.
    list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    EXPECT_EQ(dialog->selectedRow(1008), 0);
    dialog->selectRow(1008, -1);
    EXPECT_EQ(list->currentItem(), nullptr) << "no frame left on a row that is not chosen";

    // Selected rows keep the highlight colours when the list loses the focus.
    for (QWidget* view : {static_cast<QWidget*>(list), dialog->controlWidget(1008)}) {
        const QPalette p = view->palette();
        EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight),
                  p.color(QPalette::Active, QPalette::Highlight));
        EXPECT_EQ(p.color(QPalette::Inactive, QPalette::HighlightedText),
                  p.color(QPalette::Active, QPalette::HighlightedText));
        EXPECT_NE(p.color(QPalette::Inactive, QPalette::Highlight),
                  p.color(QPalette::Inactive, QPalette::HighlightedText));
    }
}

// The icon follows the message's wording, as messageTone decides it. The box must be more than 100
// pixels wider than its title, measured in the font Qt gives the class QMdiSubWindowTitleBar, so
// that the title is never cut.
TEST_F(QtDialogTest, MessageBoxIconFollowsTheTextAndTheBoxFitsItsTitle) {
    open(test::sampleMainTemplate());
    struct Case {
        const char* text;
        const char* caption;
        QMessageBox::Icon icon;
    } cases[] = {
        {"打开/tmp/a.hex失败!!", "", QMessageBox::Critical},
        {"输入有误!!", "设置地址", QMessageBox::Warning},
        {"添加成功!!", "添加新型号", QMessageBox::Information},
    };
    for (const Case& c : cases) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int width = 0, titleWidth = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            width = box->width();
            titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                             .horizontalAdvance(box->windowTitle());
            box->done(0);
        });
        dialog->messageBox(c.text, c.caption, MessageBoxKind::Ok);
        EXPECT_EQ(icon, c.icon) << c.text;
        EXPECT_GT(width, titleWidth + 100) << c.text;
    }
}

// Opened as a top-level window instead of a child page. Combo 1057 spans 51 to 91 dialog units and
// the label starts at 95, so it may grow only up to the label. Combo 1056 has room and becomes at
// least its longest item plus 16 pixels wide.
TEST_F(QtDialogTest, ComboBoxGrowsIntoFreeRoomForItsLongestItem) {
    DialogTemplate t = test::samplePageTemplate();
    t.child = false;
    // A label beside the second combo box leaves it little room.
    t.controls.push_back({1057, ControlKind::ComboBox, "", 51, 100, 40, 47});
    t.controls.push_back({-1, ControlKind::Static, "起始BLOCK:", 95, 101, 40, 10});
    open(t);
    const QString longest = QStringLiteral("复位关闭电源");
    for (int id : {1056, 1057}) {
        const int before = dialog->controlWidget(id)->width();
        dialog->addItem(id, "复位运行");
        dialog->addItem(id, "复位关闭电源");
        auto* combo = widget<QComboBox>(id);
        EXPECT_GT(combo->width(), before) << id;
        EXPECT_GE(combo->view()->minimumWidth(),
                  QFontMetrics(combo->font()).horizontalAdvance(longest))
            << id << ": the open list shows the item whole";
    }
    EXPECT_GE(widget<QComboBox>(1056)->width(),
              QFontMetrics(widget<QComboBox>(1056)->font()).horizontalAdvance(longest) + 16);
    const QRect label = dialogUnitsToPixels(dialog->units(), 95, 101, 40, 10);
    EXPECT_LT(dialog->controlWidget(1057)->geometry().right(), label.left())
        << "it stops before the label beside it";
}

TEST_F(QtDialogTest, TabOrderRunsThroughThePagesBeforeTheButtons) {
    open(test::sampleConfigTemplate());
    dialog->addTab(1023, "编程参数");
    auto page = dialog->createChild(test::samplePageTemplate(), 1023);
    page->setVisible(true);
    auto* p = static_cast<QtDialog*>(page.get());
    std::vector<QWidget*> order;
    QWidget* w = dialog->controlWidget(1026);
    // Follows the focus chain from edit 1026 and keeps the tab-focusable widgets of this window.
    // It stops when the chain returns to the first kept widget, and the guard of 200 steps bounds
    // the walk.
    for (int guard = 0; guard < 200 && w; ++guard, w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->window() != dialog->widget()) continue;
        if (!order.empty() && w == order.front()) break;
        order.push_back(w);
    }
    const auto at = [&](QWidget* x) {
        // A widget that is absent gets the index order.size(), so the last check proves IdCancel
        // was found.
        return std::find(order.begin(), order.end(), x) - order.begin();
    };
    // The expected order is the tree, then the page's controls, then OK and then Cancel.
    EXPECT_LT(at(dialog->controlWidget(1022)), at(p->controlWidget(1041)));
    EXPECT_LT(at(p->controlWidget(1041)), at(p->controlWidget(1082)));
    EXPECT_LT(at(p->controlWidget(1082)), at(dialog->controlWidget(IdOk)));
    EXPECT_LT(at(dialog->controlWidget(IdOk)), at(dialog->controlWidget(IdCancel)));
    EXPECT_LT(at(dialog->controlWidget(IdCancel)), std::ptrdiff_t(order.size()));
}

TEST_F(QtDialogTest, FileDialogsOpenWhereTheOperatorsFilesAre) {
    // The process id in the name keeps concurrent test runs apart.
    const auto dir =
        std::filesystem::temp_directory_path() / ("bx-folders-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "samples");
    std::filesystem::create_directories(dir / "work");
    std::ofstream(dir / "work" / "app.hex") << ":00000001FF\n";
    open(test::sampleMainTemplate());
    const QString samples = QString::fromStdString((dir / "samples").string());
    const QString work = QString::fromStdString((dir / "work").string());
    struct Step {
        const char* start;  // folder set at start-up
        const char* last;   // folder remembered from the run before
        QString expected;   // where the dialog opens
        bool pick;          // choose the file in work/
    } steps[] = {
        {"samples", "", samples, true},       // nothing used yet: the samples
        {"samples", nullptr, work, false},    // then where the last file was
        {"samples", "gone", samples, false},  // a remembered folder that is gone
    };
    for (const Step& s : steps) {
        // A null last keeps the remembered folder: the first step picked app.hex in work/, so the
        // second step opens there. A remembered folder that does not exist falls back to the start
        // folder.
        if (s.last)
            setFileDialogFolders((dir / s.start).string(),
                                 *s.last ? (dir / s.last).string() : std::string());
        QString opened;
        QTimer::singleShot(0, [&] {
            auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(fd, nullptr);
            opened = fd->directory().absolutePath();
            if (s.pick) {
                fd->selectFile(QString::fromStdString((dir / "work" / "app.hex").string()));
                // accept is invoked through the meta-object system so that the file chosen with
                // selectFile is taken.
                QMetaObject::invokeMethod(fd, "accept");
            } else {
                fd->reject();
            }
        });
        dialog->openFileDialog("Hex Files (*.hex)|*.hex||", "");
        EXPECT_EQ(opened, s.expected) << s.start << " / " << (s.last ? s.last : "(kept)");
    }
    // Resetting both folders keeps later tests from opening in the removed directory.
    setFileDialogFolders("", "");
    std::filesystem::remove_all(dir);
}

TEST_F(QtDialogTest, ModalRunEndsWithTheButtonPressed) {
    open(test::sampleMainTemplate());
    auto config = backend.createDialog(test::sampleConfigTemplate(), dialog.get());
    auto* d = static_cast<QtDialog*>(config.get());
    // The click fires once the modal loop runs, after the init callback has set the text.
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
        // The test clicks the button labelled "是" and expects IdYes, showing the labels are mapped
        // back to the answer.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("是")) b->click();
    });
    EXPECT_EQ(dialog->messageBox("覆盖?", "", MessageBoxKind::YesNo), IdYes);
    // An empty caption is replaced by the window's caption.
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
        // If Return left the box open, its first button closes it so the test cannot hang.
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
    // The title passes through unchanged, the filter is translated as qtNameFilters does it, and a
    // rejected dialog returns nullopt.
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
    // The page's widget is parented to the tab control's widget and starts hidden.
    EXPECT_EQ(p->widget()->parentWidget(), dialog->controlWidget(1023));
    EXPECT_FALSE(page->isVisible());
    page->placePixels({1, 24, 300, 150});
    page->setVisible(true);
    EXPECT_EQ(p->widget()->geometry(), QRect(1, 24, 300, 150));
    sendKey(p->controlWidget(1082), QEvent::KeyPress, Qt::Key_F6);
    // Without a handler, the page passes the key to its dialog, whose handler consumes it.
    ASSERT_EQ(events.size(), 1u);  // the page has no handler: its dialog gets it
    EXPECT_EQ(events[0].value, KeyF6);
}

// With the window 100 by 60 pixels larger, a control anchored right and bottom grows by exactly
// that much, and a control marked StyleMoveRight shifts 100 pixels right with its size kept.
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

TEST_F(QtDialogTest, AControlPlacedAnewIsAnchoredFromItsNewPlace) {
    DialogTemplate t = test::sampleMainTemplate();
    t.resizable = true;
    for (auto& c : t.controls)
        if (c.id == 1004) c.style |= StyleAnchorRight | StyleAnchorBottom;
    open(t);
    QWidget* log = dialog->controlWidget(1004);
    const QRect before = log->geometry();
    dialog->widget()->resize(dialog->widget()->size() + QSize(100, 60));
    QApplication::processEvents();
    // Half as high in dialog units: the window's extra height still counts.
    int x = 0, y = 0, cx = 0, cy = 0;
    for (const auto& c : t.controls)
        if (c.id == 1004) x = c.x, y = c.y, cx = c.cx, cy = c.cy;
    // After placeControl, anchoring is computed from the new place. The top stays where it was,
    // the width keeps its extra 100 pixels, and the halved height still gets the 60 extra pixels,
    // so it is at least 60.
    dialog->placeControl(1004, x, y, cx, cy / 2);
    const QRect shrunk = log->geometry();
    EXPECT_EQ(shrunk.top(), before.top());
    EXPECT_EQ(shrunk.width(), before.width() + 100);
    EXPECT_LT(shrunk.height(), before.height() + 60);
    EXPECT_GE(shrunk.height(), 60);
    // Placing the control back at its template size gives the stretched geometry again.
    dialog->placeControl(1004, x, y, cx, cy);
    EXPECT_EQ(log->geometry(), before.adjusted(0, 0, 100, 60));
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
    // The saved image is the widget's width times its device pixel ratio.
    EXPECT_EQ(image.width(), dialog->widget()->width() * int(image.devicePixelRatio()));
    // The "添加" button's face holds dark text pixels: the glyphs rendered.
    const QRect button = dialog->controlWidget(1012)->geometry().adjusted(4, 4, -4, -4);
    int dark = 0;
    for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 10);
    // Setting BX_SCREENSHOT_SAMPLE saves an extra copy of the screenshot at that path.
    if (const char* keep = std::getenv("BX_SCREENSHOT_SAMPLE")) saveScreenshot(*dialog, keep);
    std::filesystem::remove_all(dir);
}

TEST(QtToolbarIcons, ThemeIconsAndADrawnFallback) {
    // An icon name the theme lacks still yields an icon, and drawnIcon renders a pixmap even for a
    // one-letter name.
    EXPECT_FALSE(toolbarIcon("no-such-icon-anywhere").isNull());
    EXPECT_FALSE(drawnIcon("x").pixmap(48, 48).isNull());
}

TEST(QtToolbarIcons, ADisabledButtonLooksClearlyDisabled) {
    // Summed opacity of the normal and the disabled picture.
    const auto ink = [](const QIcon& icon, QIcon::Mode mode) {
        const QImage image = icon.pixmap(48, 48, mode).toImage();
        long sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
        return sum;
    };
    for (const char* name : {"document-send", "no-such-icon-anywhere"}) {
        const QIcon icon = toolbarIcon(name);
        // The disabled picture must carry less than half the summed alpha of the normal one, for a
        // theme icon and for the fallback alike.
        EXPECT_LT(ink(icon, QIcon::Disabled) * 2, ink(icon, QIcon::Normal)) << name;
    }
}

// send from the GUI thread runs the handler at once. From a worker it blocks until the GUI thread
// has run the handler, which the handler checks with onWindowThread. Timer 401 ticks every 5 ms
// and is killed on its third tick. The loop below processes events until both are done or 5
// seconds have passed.
TEST(QtLoopTest, WorkerSendWaitsForTheGuiThreadAndTimersFire) {
    QtLoop loop;
    std::atomic<bool> returned{false};
    intptr_t result = 0;
    loop.setHandler(MsgJob, [&](uintptr_t w, intptr_t l) {
        EXPECT_TRUE(loop.onWindowThread());
        return intptr_t(w + uintptr_t(l));
    });
    // The handler returns w + l, so 1 + 2 = 3 here and 40 + 2 = 42 from the worker.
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
    // The last argument 0 keeps a QT_QPA_PLATFORM already set in the environment. Otherwise the
    // tests run on the offscreen platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The QApplication exists before any test makes widgets, and lives until RUN_ALL_TESTS
    // returns.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
