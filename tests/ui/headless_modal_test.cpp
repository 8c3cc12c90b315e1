/*
 * Runs headless dialogs modally. runModal shows the dialog, calls the init callback, runs the
 * script registered with onModal for that dialog's template id, hides the dialog again and returns
 * the result it closed with, or IdCancel when nothing closed it. Message boxes and file dialogs
 * take their answers from queues filled in advance, fall back to defaults once these run out, and
 * each showing is recorded for later checks.
 */
#include <gtest/gtest.h>

#include "sample_templates.h"
#include "ui/headless/headless_backend.h"

namespace bx::ui {
namespace {

TEST(HeadlessModal, WithoutAScriptTheRunEndsWithCancelAfterInit) {
    HeadlessBackend backend;
    auto d = backend.createDialog(test::sampleConfigTemplate(), nullptr);
    bool initRan = false;
    // No script is registered for this template, so the run ends with IdCancel once init has run
    // while the dialog was visible.
    EXPECT_EQ(backend.runModal(*d,
                               [&] {
                                   initRan = true;
                                   EXPECT_TRUE(d->isVisible());
                               }),
              IdCancel);
    EXPECT_TRUE(initRan);
    EXPECT_FALSE(d->isVisible());
}

TEST(HeadlessModal, ScriptSetsValuesAndPressesOk) {
    HeadlessBackend backend;
    auto owner = backend.createDialog(test::sampleMainTemplate(), nullptr);
    owner->setVisible(true);
    auto d = backend.createDialog(test::sampleConfigTemplate(), owner.get());
    std::string filterSeenOnOk;
    d->setEventHandler([&](const Event& e) {
        // Reading at the Ok command sees the text before the dialog closes; returning false then
        // lets the default close with IdOk happen.
        if (e.kind == EventKind::Command && e.id == IdOk) filterSeenOnOk = d->text(1026);
        return false;  // default processing closes with IdOk
    });
    // 140 is the config template's id, as findDialog(140) confirms. The script runs after init, so
    // the two tabs already exist, and while it runs the owner refuses user actions.
    backend.onModal(140, [&](HeadlessDialog& dlg) {
        // The owner is blocked while the modal dialog runs.
        EXPECT_FALSE(static_cast<HeadlessDialog&>(*owner).click(1012));
        EXPECT_EQ(dlg.itemCount(1023), 2);  // init ran first
        EXPECT_TRUE(dlg.typeText(1026, "f1166"));
        EXPECT_TRUE(dlg.click(IdOk));
    });
    int result = backend.runModal(*d, [&] {
        d->addTab(1023, "编程参数");
        d->addTab(1023, "自定义ID");
    });
    EXPECT_EQ(result, IdOk);
    EXPECT_EQ(filterSeenOnOk, "f1166");
    EXPECT_TRUE(static_cast<HeadlessDialog&>(*owner).click(1012));  // unblocked again
    EXPECT_EQ(backend.findDialog(140), d.get());
}

TEST(HeadlessModal, MessageBoxesAnswerFromTheQueueThenByDefault) {
    HeadlessBackend backend;
    auto d = backend.createDialog(test::sampleMainTemplate(), nullptr);
    // Queued answers are used first. Once the queue is empty, an Ok box answers IdOk and a YesNo
    // box answers IdNo.
    backend.queueMessageBoxAnswer(IdYes);
    EXPECT_EQ(d->messageBox("覆盖文件?", "提示", MessageBoxKind::YesNo), IdYes);
    EXPECT_EQ(d->messageBox("无编程器链接!!", "", MessageBoxKind::Ok), IdOk);
    EXPECT_EQ(d->messageBox("继续?", "提示", MessageBoxKind::YesNo), IdNo);
    ASSERT_EQ(backend.messageBoxes().size(), 3u);
    EXPECT_EQ(backend.messageBoxes()[1].text, "无编程器链接!!");
    // An empty caption is replaced by the window's own caption.
    EXPECT_EQ(backend.messageBoxes()[1].caption, "BRAXO");  // the window's caption
    EXPECT_EQ(backend.messageBoxes()[2].kind, MessageBoxKind::YesNo);

    // Once a handler is set, it decides the answers that the queue would otherwise default.
    backend.setMessageBoxHandler([](const MessageBoxRecord& box) {
        return box.kind == MessageBoxKind::YesNo ? IdYes : IdOk;
    });
    EXPECT_EQ(d->messageBox("继续?", "提示", MessageBoxKind::YesNo), IdYes);
}

TEST(HeadlessModal, FileDialogsAnswerFromTheQueueAndRecordWhatTheyShowed) {
    HeadlessBackend backend;
    auto d = backend.createDialog(test::sampleMainTemplate(), nullptr);
    const char* hexFilter = "Prog Files (*.hex)|*.hex||";
    // Each file dialog takes one queued entry. queueFileCancel makes a dialog return nullopt, and
    // queueFileAnswers supplies the whole list for a single multi-select dialog.
    backend.queueFileAnswer("/data/fw.hex");
    backend.queueFileCancel();
    backend.queueFileAnswers({"/a.prm", "/b.pr5"});
    backend.queueFileAnswer("/out/firmware");
    backend.queueFileAnswer("/out/v2.binbx");

    EXPECT_EQ(d->openFileDialog(hexFilter, "选择固件HEX文件"), "/data/fw.hex");
    EXPECT_EQ(d->openFileDialog(hexFilter, ""), std::nullopt);
    EXPECT_EQ(d->openFilesDialog("Config Files|*.prm||", ""),
              (std::vector<std::string>{"/a.prm", "/b.pr5"}));
    const char* binbx = "Fireware Files (*.binbx)|*.binbx||";
    // An answer without an extension gets the default one appended ("/out/firmware" becomes
    // "/out/firmware.binbx"), while "/out/v2.binbx" is kept as it is.
    EXPECT_EQ(d->saveFileDialog(binbx, "保存到", "", "binbx"), "/out/firmware.binbx");
    EXPECT_EQ(d->saveFileDialog(binbx, "保存到", "", "binbx"), "/out/v2.binbx");
    EXPECT_EQ(d->openFileDialog(hexFilter, ""), std::nullopt);  // queue used up: cancel
    EXPECT_EQ(backend.pendingFileAnswers(), 0u);

    const auto& shown = backend.fileDialogs();
    // All six showings are recorded, the cancelled ones included.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].title, "选择固件HEX文件");
    EXPECT_EQ(shown[0].filter, hexFilter);
    EXPECT_EQ(shown[2].kind, FileDialogKind::OpenMany);
    EXPECT_EQ(shown[3].kind, FileDialogKind::Save);
    EXPECT_EQ(shown[3].defaultExt, "binbx");
}

// The outer run's script (template 130) clicks 1012. The outer handler then starts a modal run of
// the inner dialog, whose own script (template 140) presses Return, and its default button gives
// IdOk. The outer script then closes with IdOk, even though its handler consumes every event,
// since close by code does not pass through the handler.
TEST(HeadlessModal, NestedModalFromAScriptRunsItsOwnScript) {
    HeadlessBackend backend;
    auto outer = backend.createDialog(test::sampleMainTemplate(), nullptr);
    auto inner = backend.createDialog(test::sampleConfigTemplate(), outer.get());
    outer->setEventHandler([&](const Event& e) {
        if (e.kind == EventKind::Command && e.id == 1012) {
            int r = backend.runModal(*inner, {});
            outer->setText(1007, r == IdOk ? "ok" : "cancel");
        }
        return true;
    });
    backend.onModal(140, [](HeadlessDialog& d) { d.key(true, KeyReturn); });  // the default button
    backend.onModal(130, [](HeadlessDialog& d) {
        EXPECT_TRUE(d.click(1012));
        d.close(IdOk);
    });
    EXPECT_EQ(backend.runModal(*outer, {}), IdOk);
    EXPECT_EQ(outer->text(1007), "ok");
}

}  // namespace
}  // namespace bx::ui
