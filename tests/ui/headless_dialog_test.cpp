/*
 * Drives dialogs of the headless backend the way a user and the program would. The fixture opens a
 * dialog from a sample template, records every event its handler gets, and answers with a fixed
 * consume flag; take drains the record between checks. The user-like calls (click, typeText,
 * selectItem, key, closeBox) return false and raise nothing unless the window is shown and the
 * control exists, is enabled, is visible and is of a fitting kind. Setters called by code change
 * state silently, except tree selection. Unconsumed Escape, Return and the close box end the
 * dialog with a result.
 */
#include <gtest/gtest.h>

#include "sample_templates.h"
#include "ui/headless/headless_backend.h"

namespace bx::ui {
namespace {

// A shown dialog from a template, recording every event its handler gets.
class HeadlessDialogTest : public testing::Test {
  protected:
    // Assigning a new unique_ptr destroys any dialog a previous open made, so a test may open
    // several templates in turn.
    void open(const DialogTemplate& t, bool consume = false) {
        dialog = std::unique_ptr<HeadlessDialog>(
            static_cast<HeadlessDialog*>(backend.createDialog(t, nullptr).release()));
        // The handler's return value is the consume flag: false lets default processing run, for
        // example Escape closing with IdCancel, and true suppresses it, which keeps the window
        // open.
        dialog->setEventHandler([this, consume](const Event& e) {
            events.push_back(e);
            return consume;
        });
        // The window must be shown first, because every user-like action on a hidden window is
        // refused.
        dialog->setVisible(true);
    }
    // Kinds and ids of the events seen so far, then forgets them.
    std::vector<std::pair<EventKind, int>> take() {
        std::vector<std::pair<EventKind, int>> out;
        for (const Event& e : events) out.emplace_back(e.kind, e.id);
        // Clearing makes each later take report only events since the previous one.
        events.clear();
        return out;
    }

    HeadlessBackend backend;
    std::unique_ptr<HeadlessDialog> dialog;
    // Raw events are kept for tests that look at value, x and y, which take does not return.
    std::vector<Event> events;
};

using Seen = std::vector<std::pair<EventKind, int>>;

TEST_F(HeadlessDialogTest, ControlsStartAsTheTemplateSays) {
    open(test::sampleMainTemplate());
    EXPECT_EQ(dialog->caption(), "BRAXO");
    EXPECT_EQ(dialog->text(1011), "100");
    EXPECT_EQ(dialog->text(1012), "添加");
    EXPECT_TRUE(dialog->isEnabled(1010));
    EXPECT_FALSE(dialog->isEnabled(1014));
    EXPECT_FALSE(dialog->isShown(1077));
    EXPECT_TRUE(dialog->isShown(1012));
    EXPECT_FALSE(dialog->isChecked(1010));
    EXPECT_TRUE(dialog->isReadOnly(1007));
    // An unknown id is reported as absent and reads as empty text rather than failing.
    EXPECT_FALSE(dialog->hasControl(9999));
    EXPECT_EQ(dialog->text(9999), "");
    // Nominal SimSun 9 pt conversion: x·6/4, y·12/8, rounded.
    Rect r = dialog->clientRect(-1);
    // The main template is 470 by 312 dialog units: 470·6/4 = 705 and 312·12/8 = 468.
    EXPECT_EQ(r.cx, 705);
    EXPECT_EQ(r.cy, 468);
    // 222 pixels is 148 dialog units at 6/4.
    EXPECT_EQ(dialog->clientRect(1017).cx, 222);
}

TEST_F(HeadlessDialogTest, ClicksToggleChecksAndRaiseCommands) {
    open(test::sampleMainTemplate());
    // A checkbox flips on each click and still raises one Command per click, so the two clicks on
    // 1010 yield two events.
    EXPECT_TRUE(dialog->click(1010));
    EXPECT_TRUE(dialog->isChecked(1010));
    EXPECT_TRUE(dialog->click(1010));
    EXPECT_FALSE(dialog->isChecked(1010));
    EXPECT_TRUE(dialog->click(1012));
    EXPECT_EQ(
        take(),
        (Seen{{EventKind::Command, 1010}, {EventKind::Command, 1010}, {EventKind::Command, 1012}}));
}

TEST_F(HeadlessDialogTest, WhatAUserCannotReachIsRefusedWithoutEvents) {
    open(test::sampleMainTemplate());
    EXPECT_FALSE(dialog->click(1014));           // created disabled
    EXPECT_FALSE(dialog->typeText(1015, "00"));  // disabled
    EXPECT_FALSE(dialog->click(1077));           // hidden
    EXPECT_FALSE(dialog->typeText(1007, "x"));   // read-only
    EXPECT_FALSE(dialog->click(1011));           // not a button
    EXPECT_FALSE(dialog->click(4242));           // no such control
    EXPECT_FALSE(dialog->selectItem(1008, 0));   // no such row
    // Enabling by code raises no event of its own, so the only event left is the later Command
    // from 1014.
    dialog->setEnabled(1014, true);
    EXPECT_TRUE(dialog->click(1014));
    // Hiding the whole window blocks even a button that is enabled and shown.
    dialog->setVisible(false);
    EXPECT_FALSE(dialog->click(1012));  // the window is not shown
    EXPECT_EQ(take(), (Seen{{EventKind::Command, 1014}}));
    // The refused typeText left 1015 with its template text.
    EXPECT_EQ(dialog->text(1015), "FF");
}

// 1040 and 1042 share one radio group and 1050 and 1051 share another. Checking one button clears
// only its own group, and setChecked by code follows the same rule without raising an event.
TEST_F(HeadlessDialogTest, RadioGroupsFollowTemplateOrderAndStyleGroup) {
    open(test::samplePageTemplate());
    EXPECT_TRUE(dialog->click(1040));
    EXPECT_TRUE(dialog->click(1051));
    EXPECT_TRUE(dialog->isChecked(1040));  // the other group is untouched
    EXPECT_TRUE(dialog->click(1042));
    EXPECT_FALSE(dialog->isChecked(1040));
    EXPECT_TRUE(dialog->isChecked(1042));
    EXPECT_TRUE(dialog->isChecked(1051));
    dialog->setChecked(1050, true);  // by code: same group rule, no event
    EXPECT_FALSE(dialog->isChecked(1051));
    EXPECT_EQ(
        take(),
        (Seen{{EventKind::Command, 1040}, {EventKind::Command, 1051}, {EventKind::Command, 1042}}));
}

// Each typeText replaces the whole text of edit 1011, which keeps digits only and at most 10 of
// them. Even typing "" counts as a change, so the three cases raise three EditChanged events.
TEST_F(HeadlessDialogTest, TypingFollowsTheEditsRules) {
    open(test::sampleMainTemplate());
    struct Case {
        int id;
        const char* typed;
        const char* result;
    } cases[] = {
        {1011, "12a3", "123"},                   // digits only
        {1011, "12345678901234", "1234567890"},  // limit 10
        {1011, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(dialog->typeText(c.id, c.typed));
        EXPECT_EQ(dialog->text(c.id), c.result) << c.typed;
    }
    EXPECT_EQ(take(), (Seen(3, {EventKind::EditChanged, 1011})));
    // The limit also cuts text set by code, and raises no event while doing so.
    dialog->setText(1011, "123456789012");  // the limit holds for code too, silently
    EXPECT_EQ(dialog->text(1011), "1234567890");
    EXPECT_TRUE(take().empty());

    open(test::samplePageTemplate());
    // Edit 1082 holds 8 characters: "编程器" plus "ABCDE". The three CJK characters take 9 bytes in
    // UTF-8 on their own, which shows the limit counts characters and not bytes.
    EXPECT_TRUE(dialog->typeText(1082, "编程器ABCDEFGH"));  // limit counts characters
    EXPECT_EQ(dialog->text(1082), "编程器ABCDE");
}

// Tabs and edit text set by code raise nothing. Selecting a tree item by code raises SelChanged
// and expands the item's ancestors, so its series is expanded afterwards.
TEST_F(HeadlessDialogTest, SettersByCodeRaiseNothingButTreeSelectionDoes) {
    open(test::sampleConfigTemplate());
    dialog->setText(1026, "UPD");
    dialog->addTab(1023, "编程参数");
    dialog->addTab(1023, "自定义ID");
    dialog->setCurrentTab(1023, 1);
    EXPECT_TRUE(take().empty());
    // Parent 0 adds the item at root level; the last argument is the item's data value.
    TreeItem series = dialog->addTreeItem(1022, 0, "78K0R", 0);
    TreeItem model = dialog->addTreeItem(1022, series, "UPD78F1166", 77);
    dialog->selectTreeItem(1022, model);
    EXPECT_EQ(take(), (Seen{{EventKind::SelChanged, 1022}}));
    EXPECT_EQ(dialog->selectedTreeItem(1022), model);
    EXPECT_TRUE(dialog->treeItemExpanded(1022, series));  // made visible
    EXPECT_EQ(dialog->currentTab(1023), 1);
}

// Children are listed in insertion order, with 0 naming the root level. Adding under an unknown
// handle returns 0, meaning no item was made. clearTree removes every item and the selection, and
// after it a stale handle cannot be selected.
TEST_F(HeadlessDialogTest, TreeItemsKeepOrderTextAndData) {
    open(test::sampleConfigTemplate());
    TreeItem a = dialog->addTreeItem(1022, 0, "78K0R", 1);
    TreeItem a1 = dialog->addTreeItem(1022, a, "KE3", 2);
    TreeItem m1 = dialog->addTreeItem(1022, a1, "UPD78F1142", 3);
    TreeItem m2 = dialog->addTreeItem(1022, a1, "UPD78F1143", 4);
    TreeItem b = dialog->addTreeItem(1022, 0, "R8C", 5);
    EXPECT_EQ(dialog->treeChildren(1022, 0), (std::vector<TreeItem>{a, b}));
    EXPECT_EQ(dialog->treeChildren(1022, a1), (std::vector<TreeItem>{m1, m2}));
    EXPECT_EQ(dialog->treeItemText(1022, m2), "UPD78F1143");
    EXPECT_EQ(dialog->treeItemData(1022, m2), 4);
    EXPECT_EQ(dialog->findTreeItem(1022, "UPD78F1143"), m2);
    EXPECT_EQ(dialog->addTreeItem(1022, 999999, "orphan", 0), 0);
    EXPECT_TRUE(dialog->selectTree(1022, m1));
    EXPECT_EQ(take(), (Seen{{EventKind::SelChanged, 1022}}));
    dialog->clearTree(1022);
    EXPECT_TRUE(dialog->treeChildren(1022, 0).empty());
    EXPECT_EQ(dialog->selectedTreeItem(1022), 0);
    EXPECT_FALSE(dialog->selectTree(1022, m1));
}

TEST_F(HeadlessDialogTest, ListComboTabAndProgress) {
    open(test::sampleMainTemplate());
    dialog->setColumns(1008, {{"文件名", 530}, {"数据大小", 180}});
    // addRow returns the new row's index. A row given fewer cells than there are columns can have
    // the missing cells filled later with setCell.
    EXPECT_EQ(dialog->addRow(1008, {"a.hex", "0x100"}), 0);
    EXPECT_EQ(dialog->addRow(1008, {"b.s19"}), 1);
    dialog->setCell(1008, 1, 1, "0x20");
    EXPECT_EQ(dialog->rowCount(1008), 2);
    EXPECT_EQ(dialog->cell(1008, 1, 1), "0x20");
    // A cell outside the rows reads as an empty string.
    EXPECT_EQ(dialog->cell(1008, 5, 0), "");
    EXPECT_EQ(dialog->columns(1008)[1].title, "数据大小");
    EXPECT_EQ(dialog->selectedRow(1008), -1);
    // Selecting a row raises SelChanged and double-clicking raises DoubleClick; clearRows then
    // drops the selection back to -1.
    EXPECT_TRUE(dialog->selectItem(1008, 1));
    EXPECT_EQ(dialog->selectedRow(1008), 1);
    EXPECT_TRUE(dialog->doubleClick(1008, 0));
    EXPECT_EQ(take(), (Seen{{EventKind::SelChanged, 1008}, {EventKind::DoubleClick, 1008}}));
    dialog->clearRows(1008);
    EXPECT_EQ(dialog->selectedRow(1008), -1);

    dialog->setRange(1017, 0, 500);
    // Positions are clamped to the range, so 600 with a high of 500 reads back as 500.
    dialog->setPosition(1017, 600);
    EXPECT_EQ(dialog->position(1017), 500);
    dialog->setPosition(1017, 120);
    EXPECT_EQ(dialog->position(1017), 120);
    EXPECT_EQ(dialog->rangeHigh(1017), 500);

    open(test::samplePageTemplate());
    for (const char* v : {"3.3V", "5.0V", "不打开电源"}) dialog->addItem(1056, v);
    EXPECT_EQ(dialog->currentIndex(1056), -1);
    // Index 7 is past the three items, so it is ignored and the combo stays at -1.
    dialog->setCurrentIndex(1056, 7);
    EXPECT_EQ(dialog->currentIndex(1056), -1);
    EXPECT_TRUE(dialog->dropDown(1056));
    EXPECT_TRUE(dialog->selectItem(1056, 2));
    // Choosing row 2 makes the combo's text that item's text.
    EXPECT_EQ(dialog->text(1056), "不打开电源");
    EXPECT_EQ(take(), (Seen{{EventKind::DropDown, 1056}, {EventKind::SelChanged, 1056}}));
}

TEST_F(HeadlessDialogTest, RichEditKeepsColouredRunsAndCrlfLines) {
    open(test::sampleMainTemplate());
    dialog->setText(1004, "[2015/08/10 23:02:49] BRAXO Sofware V2.0.0.1\r\n");
    // Pieces with the same colour and weight merge into one run: the setText text and this plain
    // append form runs[0], the green bold piece is runs[1], and the next plain piece is runs[2].
    dialog->appendRich(1004, "\r\n[10:00:00] ", std::nullopt, false);
    dialog->appendRich(1004, "操作成功!! ", 0x00FF00, true);
    // A lone "\n" is stored as "\r\n", as the expected text shows.
    dialog->appendRich(1004, "\nplain", std::nullopt, false);
    EXPECT_EQ(
        dialog->text(1004),
        "[2015/08/10 23:02:49] BRAXO Sofware V2.0.0.1\r\n\r\n[10:00:00] 操作成功!! \r\nplain");
    const auto& runs = dialog->richRuns(1004);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].text, "操作成功!! ");
    EXPECT_EQ(runs[1].colour, 0x00FF00u);
    EXPECT_TRUE(runs[1].bold);
    EXPECT_FALSE(runs[2].colour.has_value());

    // Lines are split on CRLF. The last two are "[10:00:00] 操作成功!! " and "plain". All three runs
    // survive, because the first run keeps its trimmed tail "[10:00:00] ".
    dialog->trimRichLines(1004, 2);  // keeps the last two lines
    EXPECT_EQ(dialog->text(1004), "[10:00:00] 操作成功!! \r\nplain");
    EXPECT_EQ(dialog->richRuns(1004).size(), 3u);
    dialog->trimRichLines(1004, 1);
    // Trimming to one line leaves only the tail of the last plain run, so the single run left is
    // not bold.
    EXPECT_EQ(dialog->text(1004), "plain");
    ASSERT_EQ(dialog->richRuns(1004).size(), 1u);
    EXPECT_FALSE(dialog->richRuns(1004)[0].bold);
}

TEST_F(HeadlessDialogTest, RichEditMenuAndTyping) {
    open(test::sampleMainTemplate());
    dialog->appendRich(1004, "line", 0x0000FF, true);
    // Copy is refused while nothing is selected. After SelectAll it copies the text to the
    // backend's clipboard. Clear empties the control and its selection, so Copy is refused again.
    EXPECT_FALSE(dialog->richMenu(1004, RichMenuCopy));  // greyed: nothing selected
    EXPECT_TRUE(dialog->richMenu(1004, RichMenuSelectAll));
    EXPECT_TRUE(dialog->richMenu(1004, RichMenuCopy));
    EXPECT_EQ(backend.clipboard(), "line");
    EXPECT_TRUE(dialog->richMenu(1004, RichMenuClear));
    EXPECT_EQ(dialog->text(1004), "");
    EXPECT_FALSE(dialog->richMenu(1004, RichMenuCopy));
    // Typed characters below 128 are dropped by this control.
    EXPECT_TRUE(dialog->typeText(1004, "ab中c文"));
    EXPECT_EQ(dialog->text(1004), "中文");
}

TEST_F(HeadlessDialogTest, ToolbarStatesImagesAndTips) {
    open(test::sampleMainTemplate());
    // Button entries give command id, image index and tip; an entry with id 0 is a separator.
    dialog->setToolImages(1000, {"network-workgroup", "network-wired"});
    dialog->setToolButtons(
        1000,
        {{32779, 0, "远程连接"}, {32771, 1, "连接编程器"}, {0, 0, ""}, {32781, 2, "空片检查"}});
    dialog->setToolState(1000, 32781, ToolState::Hidden);
    dialog->setToolState(1000, 32771, ToolState::Indeterminate);
    // clickTool takes the command id alone. Hidden and indeterminate buttons refuse the click, and
    // so does an id no button has.
    EXPECT_FALSE(dialog->clickTool(32781));
    EXPECT_FALSE(dialog->clickTool(32771));
    EXPECT_FALSE(dialog->clickTool(12345));
    dialog->setToolState(1000, 32771, ToolState::Enabled);
    EXPECT_TRUE(dialog->clickTool(32771));
    EXPECT_EQ(take(), (Seen{{EventKind::Command, 32771}}));
    dialog->setToolImage(1000, 32771, 11);
    dialog->setToolTip(1000, 32771, "断开编程器连接");
    // The image index is stored as given, even past the two images the toolbar holds.
    EXPECT_EQ(dialog->toolImage(1000, 32771), 11);
    EXPECT_EQ(dialog->toolTip(1000, 32771), "断开编程器连接");
    // A command id that no button has reads as Hidden.
    EXPECT_EQ(dialog->toolState(1000, 99), ToolState::Hidden);
    EXPECT_EQ(dialog->toolImages(1000).size(), 2u);
}

// Without consumption, Escape returns false, closes the dialog and follows its KeyDown with a
// Command IdCancel. The close box closes the same way after a Close event. Return presses the
// default button, which ends with IdOk.
TEST_F(HeadlessDialogTest, UnconsumedEscapeAndCloseBoxCloseWithCancel) {
    open(test::sampleConfigTemplate());
    EXPECT_FALSE(dialog->key(true, KeyEscape));
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_EQ(dialog->result(), IdCancel);
    EXPECT_EQ(take(), (Seen{{EventKind::KeyDown, -1}, {EventKind::Command, IdCancel}}));

    open(test::sampleConfigTemplate());
    EXPECT_TRUE(dialog->closeBox());
    EXPECT_EQ(dialog->result(), IdCancel);
    EXPECT_EQ(take(), (Seen{{EventKind::Close, -1}, {EventKind::Command, IdCancel}}));

    open(test::sampleConfigTemplate());
    EXPECT_FALSE(dialog->key(true, KeyReturn));  // the default button
    EXPECT_EQ(dialog->result(), IdOk);
}

// With every event consumed, key and rightClick return true, closeBox returns false and the window
// stays open. The five events are F12 down, F12 up, Escape down, Close and RightButtonDown, each
// carrying the key code or the click coordinates.
TEST_F(HeadlessDialogTest, ConsumedKeysAndCloseKeepTheWindowOpen) {
    open(test::sampleMainTemplate(), /*consume=*/true);
    EXPECT_TRUE(dialog->key(true, KeyF12));
    EXPECT_TRUE(dialog->key(false, KeyF12));
    EXPECT_TRUE(dialog->key(true, KeyEscape));
    EXPECT_FALSE(dialog->closeBox());
    EXPECT_TRUE(dialog->rightClick(10, 20));
    EXPECT_FALSE(dialog->isClosed());
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[1].kind, EventKind::KeyUp);
    EXPECT_EQ(events[1].value, KeyF12);
    EXPECT_EQ(events[4].kind, EventKind::RightButtonDown);
    EXPECT_EQ(events[4].x, 10);
    EXPECT_EQ(events[4].y, 20);
}

TEST_F(HeadlessDialogTest, ChildPagesLiveInsideTheirTabControl) {
    open(test::sampleConfigTemplate());
    // The page is created inside tab control 1023 and gets a handler of its own, separate from the
    // dialog's.
    std::unique_ptr<Dialog> made = dialog->createChild(test::samplePageTemplate(), 1023);
    auto* page = static_cast<HeadlessDialog*>(made.get());
    std::vector<std::string> seen;
    page->setEventHandler([&](const Event& e) {
        seen.push_back("page " + std::to_string(int(e.kind)));
        return false;
    });
    // A page stays hidden until it is placed and shown, so the first click is refused.
    EXPECT_FALSE(page->click(1041));  // pages start hidden
    page->placePixels({1, 24, 350, 200});
    EXPECT_EQ(page->clientRect(-1).cx, 350);
    page->setVisible(true);
    EXPECT_TRUE(page->click(1041));
    EXPECT_TRUE(take().empty());  // the page's own command goes to the page only
    // Keys pass the page first, then its dialog.
    page->key(true, KeyF6);
    EXPECT_EQ(take(), (Seen{{EventKind::KeyDown, 1041}}));
    EXPECT_EQ(seen.size(), 2u);
    // Hiding the tab control also makes the page unreachable, and a page has no close box that a
    // user could press.
    dialog->setShown(1023, false);
    EXPECT_FALSE(page->click(1041));
    EXPECT_FALSE(page->closeBox());
}

}  // namespace
}  // namespace bx::ui
