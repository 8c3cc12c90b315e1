// A dialog made of Qt widgets, positioned from the template in dialog units
// of its font. Key presses, key releases and right button presses inside it
// reach its event handler before the widgets see them (QtBackend's
// application event filter), so the handler can consume them.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QRect>
#include <map>
#include <unordered_set>
#include <vector>

#include "ui/dialog.h"
#include "ui/qt/dialog_font.h"

class QAction;
class QButtonGroup;
class QTreeWidgetItem;
class QWidget;

namespace bx::ui {

class DialogWidget;

class QtDialog final : public Dialog {
  public:
    // parentWidget: the owner's window (top level) or the page's parent widget.
    QtDialog(const DialogTemplate& tmpl, QWidget* parentWidget, QtDialog* parentDialog);
    ~QtDialog() override;

    int templateId() const override { return tmpl_.id; }
    void setEventHandler(EventHandler handler) override { handler_ = std::move(handler); }
    void setCaption(std::string_view text) override;
    std::string caption() const override;
    void setVisible(bool on) override;
    bool isVisible() const override;
    void place(int x, int y, int cx, int cy) override;
    void placeControl(int id, int x, int y, int cx, int cy) override;
    void placePixels(const Rect& r) override;
    Rect clientRect(int id) const override;
    void close(int result) override;
    void bringToFront() override;

    std::string text(int id) const override;
    void setText(int id, std::string_view text) override;
    bool isChecked(int id) const override;
    void setChecked(int id, bool on) override;
    bool isEnabled(int id) const override;
    void setEnabled(int id, bool on) override;
    bool isShown(int id) const override;
    void setShown(int id, bool on) override;
    void setFocus(int id) override;
    void setTextColour(int id, uint32_t rgb) override;

    void clearItems(int id) override;
    void addItem(int id, std::string_view text) override;
    int itemCount(int id) const override;
    std::string itemText(int id, int index) const override;
    int currentIndex(int id) const override;
    void setCurrentIndex(int id, int index) override;

    void setColumns(int id, const std::vector<ListColumn>& columns) override;
    int addRow(int id, const std::vector<std::string>& cells) override;
    void clearRows(int id) override;
    int rowCount(int id) const override;
    std::string cell(int id, int row, int column) const override;
    void setCell(int id, int row, int column, std::string_view text) override;
    int selectedRow(int id) const override;
    void selectRow(int id, int row) override;

    TreeItem addTreeItem(int id, TreeItem parent, std::string_view text, intptr_t data) override;
    void clearTree(int id) override;
    TreeItem selectedTreeItem(int id) const override;
    void selectTreeItem(int id, TreeItem item) override;
    intptr_t treeItemData(int id, TreeItem item) const override;
    std::string treeItemText(int id, TreeItem item) const override;
    std::vector<TreeItem> treeChildren(int id, TreeItem parent) const override;
    void expandTreeItem(int id, TreeItem item) override;

    void addTab(int id, std::string_view text) override;
    int currentTab(int id) const override;
    void setCurrentTab(int id, int index) override;

    void setRange(int id, int low, int high) override;
    void setPosition(int id, int position) override;
    int position(int id) const override;

    void appendRich(int id, std::string_view text, std::optional<uint32_t> colour,
                    bool bold) override;
    bool isTextEmpty(int id) const override;
    void clearRich(int id) override;
    void trimRichLines(int id, int maxLines) override;

    void setToolImages(int id, const std::vector<std::string>& iconNames) override;
    void setToolButtons(int id, const std::vector<ToolButton>& buttons) override;
    void setToolState(int id, int command, ToolState state) override;
    ToolState toolState(int id, int command) const override;
    void setToolImage(int id, int command, int image) override;
    int toolImage(int id, int command) const override;
    void setToolTip(int id, int command, std::string_view tip) override;
    std::string toolTip(int id, int command) const override;

    int messageBox(std::string_view text, std::string_view caption, MessageBoxKind kind) override;
    std::optional<std::string> openFileDialog(std::string_view filter,
                                              std::string_view title) override;
    std::vector<std::string> openFilesDialog(std::string_view filter,
                                             std::string_view title) override;
    std::optional<std::string> saveFileDialog(std::string_view filter, std::string_view title,
                                              std::string_view defaultName,
                                              std::string_view defaultExt) override;
    std::unique_ptr<Dialog> createChild(const DialogTemplate& tmpl, int parentId) override;
    void* nativeHandle() override;

    // --- For the backend ---
    DialogWidget* widget() const;
    const BaseUnits& units() const { return units_; }
    QtDialog* parentDialog() const { return parentDialog_; }
    // The control a widget belongs to (the widget or an ancestor inside this
    // dialog); -1 when none.
    int controlOf(const QWidget* w) const;
    QWidget* controlWidget(int id) const;
    // Raises the event on this dialog's handler.
    bool raise(const Event& e);
    // Command with the dialog's normal processing (IdOk / IdCancel close it).
    void command(int id);
    // Unconsumed Return: the default button's command (see dialog.h).
    void defaultButton();
    bool isClosed() const { return closed_; }
    int result() const { return result_; }
    // A modal run starts afresh (a dialog may be run more than once).
    void setModalRun(bool on) {
        modalRun_ = on;
        if (on) {
            closed_ = false;
            result_ = 0;
        }
    }

  private:
    struct Tool {
        int command = 0;
        int image = 0;
        ToolState state = ToolState::Enabled;
        QAction* action = nullptr;
    };
    struct Control {
        ControlTemplate tmpl;
        QPointer<QWidget> widget;
        QRect base;  // pixel geometry at creation, for anchoring
        QButtonGroup* group = nullptr;
        std::vector<QIcon> images;
        std::vector<Tool> tools;
        std::unordered_set<QTreeWidgetItem*> items;  // live tree items, to check handles
    };

    void build();
    QWidget* makeControl(Control& c);
    Control* find(int id);
    const Control* find(int id) const;
    template <typename W>
    W* as(int id) const;
    Tool* findTool(int id, int command);
    const Tool* findTool(int id, int command) const;
    QTreeWidgetItem* treeItem(const Control& c, TreeItem item) const;
    void relayout(QSize size);
    // Tab order: the window's controls, with the pages inside a control
    // right after it.
    void orderFocus();
    // A combo box wide enough for a new item where there is room.
    void fitCombo(Control& c, const QString& itemText);
    QString defaultCaption() const;

    DialogTemplate tmpl_;
    QtDialog* parentDialog_;
    QPointer<DialogWidget> widget_;
    QFont font_;
    BaseUnits units_;
    QSize baseSize_;
    std::map<int, Control> controls_;
    std::vector<int> order_;  // control keys in template order
    EventHandler handler_;
    int guard_ = 0;  // > 0 while the code changes a control (no user events)
    bool closed_ = false;
    bool modalRun_ = false;
    int result_ = 0;
};

// Where file dialogs open: the folder of the file the operator last chose,
// else the start folder (both empty: the current directory).
void setFileDialogFolders(std::string_view start, std::string_view last);
std::string lastFileDialogFolder();

}  // namespace bx::ui
