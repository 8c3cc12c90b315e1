// The code-file list and the address dialog on the real Qt widgets
// (offscreen platform): rows readable in their columns, the end address
// following what is typed, a refused start text put back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <functional>

#include "app/address_dialog.h"
#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "app/startup.h"
#include "platform/atomic_file.h"
#include "temp_dir.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/qt_loop.h"
#include "ui/qt/screenshot.h"

namespace bx::app {
namespace {

ui::QtDialog* dialogOf(QWidget* widget) {
    if (!widget) return nullptr;
    return static_cast<ui::QtDialog*>(widget->property("bxDialog").value<void*>());
}

// Types one character into a line edit as the keyboard would.
void typeKey(QWidget* edit, QChar c) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
}

// Runs `step` on the modal window once it is up (it may open boxes itself).
void whenModal(std::function<void(QWidget*)> step) {
    QTimer::singleShot(0, [step] { step(QApplication::activeModalWidget()); });
}

TEST(CodeFilesQt, RowsFitTheirColumnsAndTheAddressDialogFollowsTyping) {
    test::TempDir data, locks;
    ASSERT_EQ(
        writeFileAtomic(data.file("bx.ini"),
                        "START\r\nSERIES_NAME(\"Dorwin.dll\",32,\"UPD78F05\",\"78K0\",\"\",0)\r\n"),
        FileOk);
    const std::string bin = data.file("引导程序.bin");
    ASSERT_EQ(writeFileAtomic(bin, std::string(0x400000, '\x11')), FileOk);  // the largest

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
        w.codeFiles.chip = codedata::ChipContext{0x20, 0x21, {}};
        d.setChecked(kFillCheck, false);

        std::string endAfterTyping, startAfterRefusal, refusal, endAtStart;
        whenModal([&](QWidget* modal) {
            ui::QtDialog* address = dialogOf(modal);
            ASSERT_TRUE(address);
            EXPECT_EQ(address->caption(), "设置地址");
            endAtStart = address->text(kEndAddressEdit);
            QWidget* start = address->controlWidget(kStartAddressEdit);
            static_cast<QLineEdit*>(start)->selectAll();
            for (QChar c : QStringLiteral("8000")) typeKey(start, c);
            endAfterTyping = address->text(kEndAddressEdit);
            whenModal([&](QWidget* box) {
                if (auto* message = qobject_cast<QMessageBox*>(box)) {
                    refusal = message->text().toStdString();
                    message->accept();
                }
            });
            typeKey(start, 'z');
            startAfterRefusal = address->text(kStartAddressEdit);
            static_cast<QPushButton*>(address->controlWidget(ui::IdOk))->click();
        });
        EXPECT_TRUE(loadCodeFile(w, bin));
        EXPECT_EQ(endAtStart, "3FFFFF");
        EXPECT_EQ(endAfterTyping, "407fff");
        EXPECT_EQ(refusal, "输入有误!!");
        EXPECT_EQ(startAfterRefusal, "8000");
        ASSERT_EQ(w.codeFiles.images.size(), 1u);
        EXPECT_EQ(w.codeFiles.images[0].blocks[0].start, 0x8000u);

        auto& qd = static_cast<ui::QtDialog&>(d);
        auto* list = qobject_cast<QTreeWidget*>(qd.controlWidget(kCodeFileList));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "4194304(4096.000kb)");
        // Both columns are in view, and the largest size text fits its column.
        EXPECT_GE(list->viewport()->width(), list->columnWidth(0) + list->columnWidth(1));
        EXPECT_LT(list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(1)) + 12,
                  list->columnWidth(1));
        EXPECT_LT(list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(0)) + 12,
                  list->columnWidth(0));
        // The info line shows its whole text.
        auto* info = qobject_cast<QLabel*>(qd.controlWidget(kInfoStatic));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->text().toStdString(), "数据大小:4194304(4096.00kb), 校验和:0x0000");
        EXPECT_LE(info->fontMetrics().horizontalAdvance(info->text()), info->width());

        // For a look at the window: BRAXO_SCREENSHOT_DIR=/some/dir.
        if (const char* dir = std::getenv("BRAXO_SCREENSHOT_DIR")) {
            EXPECT_TRUE(ui::saveScreenshot(d, std::string(dir) + "/code_files.png"));
        }
        d.close(ui::IdCancel);
    };
    EXPECT_EQ(runBraxo(backend, loop, options), StartupDone);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace bx::app
