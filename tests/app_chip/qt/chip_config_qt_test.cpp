// The chip configuration dialog on the real Qt widgets (offscreen), opened
// from the main window: a model picked in the tree, the voltage changed on
// the plug-in page, OK; the main window's model label and parameter block
// read back. With BRAXO_SCREENSHOT_DIR set, the dialog is saved there as
// chip_config.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "../chip_files.h"
#include "app/main_window.h"
#include "app/main_window_chip.h"
#include "app/main_window_ids.h"
#include "app/main_window_template.h"
#include "chipdb/config/add_model_dialog.h"
#include "chipdb/config/config_dialog.h"
#include "codedata/custom_id_page.h"
#include "platform/atomic_file.h"
#include "plugins/common/family_traits.h"
#include "plugins/common/param_block.h"
#include "temp_dir.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/qt_loop.h"
#include "ui/qt/qt_widgets.h"
#include "ui/qt/screenshot.h"

namespace bx::app {
namespace {

// The dialog objects living in a window, by their template number.
ui::QtDialog* findDialog(QWidget* top, int templateId) {
    // findChildren does not return top itself, so top is put first so that a top-level dialog can
    // also match.
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        // Each QtDialog is reached through a "bxDialog" property that holds a raw pointer; widgets
        // without it are skipped.
        const QVariant v = w->property("bxDialog");
        auto* d = v.isValid() ? static_cast<ui::QtDialog*>(v.value<void*>()) : nullptr;
        // The first match wins, with top checked before its descendants.
        if (d && d->templateId() == templateId) return d;
    }
    return nullptr;
}

TEST(ChipConfigQt, PickAModelChangeTheVoltageAndOk) {
    bx::test::TempDir data;
    ASSERT_EQ(writeFileAtomic(data.file("bx.ini"), test::kChipIni), FileOk);
    ASSERT_EQ(writeFileAtomic(data.file("bxchip.cps"), test::kChipDatabase), FileOk);
    // The real Qt loop and backend need the QApplication that main creates before the tests run.
    QtLoop loop;
    ui::QtBackend backend;
    std::unique_ptr<ui::Dialog> dialog = backend.createDialog(mainWindowTemplate(), nullptr);
    MainWindowContext context;
    context.dataDir = data.path();
    context.backend = &backend;
    context.now = [] { return LocalTime{2024, 6, 1, 9, 30, 15}; };
    MainWindow window(*dialog, loop, context);
    ASSERT_TRUE(window.initDialog());
    dialog->setVisible(true);

    bool driven = false;
    // This zero-delay timer fires once openChipConfig below has the modal dialog running, and
    // every check on that dialog runs inside it.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_TRUE(modal);
        ui::QtDialog* config = findDialog(modal, chipdb::kConfigDialog);
        ASSERT_TRUE(config);
        EXPECT_EQ(config->caption(), "装载");

        auto* tree = qobject_cast<QTreeWidget*>(config->controlWidget(chipdb::kChipTree));
        ASSERT_TRUE(tree);
        const QList<QTreeWidgetItem*> found =
            tree->findItems(QStringLiteral("R5F100LE"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        // Scrolling and processing events first gives the item an on-screen rectangle to click at
        // its centre.
        tree->scrollToItem(found[0]);
        QApplication::processEvents();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(found[0]).center());
        // Clicking the item puts its model name in the filter edit.
        EXPECT_EQ(config->text(chipdb::kFilterEdit), "R5F100LE");

        ui::QtDialog* page = findDialog(modal, 148);
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->isVisible());
        auto* voltage = qobject_cast<QComboBox*>(page->controlWidget(plugin::IdVoltage));
        ASSERT_TRUE(voltage);
        voltage->setFocus();
        // One Down key moves the combo from its first entry to the next, 5.0V, which is stored as
        // index 1.
        QTest::keyClick(voltage, Qt::Key_Down);
        EXPECT_EQ(voltage->currentText(), QStringLiteral("5.0V"));

        // Screenshots are taken only when the environment variable is set.
        const char* shots = std::getenv("BRAXO_SCREENSHOT_DIR");
        if (shots) {
            EXPECT_TRUE(ui::saveScreenshot(*config, std::string(shots) + "/chip_config.png"));
        }

        // The custom ID tab hides the plug-in page; back on the first tab it
        // shows again with the changed voltage.
        auto* tabs = dynamic_cast<ui::TabFrame*>(config->controlWidget(chipdb::kPageTabs));
        ASSERT_TRUE(tabs);
        // Tab 1 is the custom ID tab.
        QTest::mouseClick(tabs->bar(), Qt::LeftButton, {}, tabs->bar()->tabRect(1).center());
        EXPECT_FALSE(page->isVisible());
        ui::QtDialog* customId = findDialog(modal, codedata::kCustomIdPage);
        ASSERT_TRUE(customId);
        EXPECT_TRUE(customId->isVisible());
        if (shots) {
            EXPECT_TRUE(
                ui::saveScreenshot(*config, std::string(shots) + "/chip_config_custom_id.png"));
        }
        // Leaving the value box with an odd number of digits for another
        // control: the message box, then the focus back in the box.
        QTest::mouseClick(customId->controlWidget(codedata::kIdUseCheck), Qt::LeftButton);
        auto* value = qobject_cast<QLineEdit*>(customId->controlWidget(codedata::kIdValueEdit));
        ASSERT_TRUE(value);
        // The window is activated and the box focused, so that leaving it later is a real focus
        // change.
        modal->activateWindow();
        value->setFocus(Qt::MouseFocusReason);
        // Three digits is an odd count, which triggers the length message when focus leaves the
        // box.
        QTest::keyClicks(value, QStringLiteral("ABC"));
        QString shown;
        // The timer is armed before the click because the message box is modal and holds the click
        // until this timer accepts it.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        QTest::mouseClick(customId->controlWidget(codedata::kIdAddressEdit), Qt::LeftButton);
        EXPECT_EQ(shown, QStringLiteral("ID初值长度错误，长度必须为2的整数倍!!"));
        EXPECT_EQ(modal->focusWidget(), value);
        // A second click turns the use flag off again before the test returns to tab 0.
        QTest::mouseClick(customId->controlWidget(codedata::kIdUseCheck), Qt::LeftButton);
        QTest::mouseClick(tabs->bar(), Qt::LeftButton, {}, tabs->bar()->tabRect(0).center());
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(voltage->currentText(), QStringLiteral("5.0V"));

        // "添加" opens the add-model dialog over it; closed without adding.
        QTimer::singleShot(0, [&] {
            QWidget* add = QApplication::activeModalWidget();
            ASSERT_TRUE(add);
            ui::QtDialog* addDialog = findDialog(add, chipdb::kAddModelDialog);
            ASSERT_TRUE(addDialog);
            if (shots) {
                EXPECT_TRUE(ui::saveScreenshot(*addDialog, std::string(shots) + "/add_model.png"));
            }
            add->close();
        });
        ui::QtDialog* summary = findDialog(modal, chipdb::kSummaryPage);
        ASSERT_TRUE(summary);
        QTest::mouseClick(summary->controlWidget(chipdb::kAddModelButton), Qt::LeftButton);
        // After the add dialog closes, the configuration dialog is the active modal widget again.
        EXPECT_EQ(QApplication::activeModalWidget(), modal);

        auto* ok = qobject_cast<QPushButton*>(config->controlWidget(ui::IdOk));
        ASSERT_TRUE(ok);
        // OK ends the configuration dialog, so openChipConfig returns and the checks below run.
        QTest::mouseClick(ok, Qt::LeftButton);
        driven = true;
    });
    // This blocks until the dialog closes. `driven` stays false if a failed ASSERT returned early
    // from the timer's lambda.
    openChipConfig(window);
    ASSERT_TRUE(driven);

    auto* label =
        qobject_cast<QLabel*>(static_cast<ui::QtDialog&>(*dialog).controlWidget(kModelStatic));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("R5F100LE"));
    ASSERT_TRUE(window.chip.paramBlock);
    const std::vector<uint8_t>& block = *window.chip.paramBlock;
    // Index 1 in the options area is the 5.0V choice.
    EXPECT_EQ(block[param::kOptionsAt + param::OptVoltage], 1) << "5.0V";
    EXPECT_EQ(param::getLe16(block.data() + param::kChipAt + param::ChipTypeId), 129);
    // The dialog is gone and its plug-in pages with it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace bx::app

int main(int argc, char** argv) {
    // The last argument 0 keeps any QT_QPA_PLATFORM already set; otherwise offscreen is used, so
    // no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // QApplication is built first, so it parses argv before gtest reads its own flags.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
