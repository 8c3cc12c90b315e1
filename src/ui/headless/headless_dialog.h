// A dialog kept entirely in memory: every control's state, readable and
// settable by id. Besides the Dialog interface it offers what a test does
// with a real window: click, type, select, press keys, use the close box.
// Those helpers refuse (return false and say why on stderr) what a user
// could not do: controls that are disabled, hidden, read-only, on a hidden
// dialog, or on a window blocked by a modal dialog.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialog.h"

namespace bx::ui {

class HeadlessBackend;

// A piece of rich edit text with its format.
struct RichRun {
    std::string text;
    std::optional<uint32_t> colour;  // 0xBBGGRR; none = default format
    bool bold = false;
};

// Rich edit context menu commands.
enum : int { RichMenuClear = 32776, RichMenuSelectAll = 32777, RichMenuCopy = 32778 };

class HeadlessDialog final : public Dialog {
  public:
    HeadlessDialog(HeadlessBackend& backend, const DialogTemplate& tmpl, HeadlessDialog* owner,
                   HeadlessDialog* parent, int parentControl);
    ~HeadlessDialog() override;

    // --- Dialog ---
    int templateId() const override { return tmpl_.id; }
    void setEventHandler(EventHandler handler) override { handler_ = std::move(handler); }
    void setCaption(std::string_view text) override { caption_ = text; }
    std::string caption() const override { return caption_; }
    void setVisible(bool on) override { visible_ = on; }
    bool isVisible() const override { return visible_; }
    void place(int x, int y, int cx, int cy) override;
    void placeControl(int id, int x, int y, int cx, int cy) override;
    void placePixels(const Rect& r) override { rect_ = r; }
    Rect clientRect(int id) const override;
    void close(int result) override;
    void bringToFront() override { ++raised_; }

    std::string text(int id) const override;
    void setText(int id, std::string_view text) override;
    bool isChecked(int id) const override;
    void setChecked(int id, bool on) override;
    bool isEnabled(int id) const override;
    void setEnabled(int id, bool on) override;
    bool isShown(int id) const override;
    void setShown(int id, bool on) override;
    void setFocus(int id) override { focus_ = id; }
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

    void addTab(int id, std::string_view text) override { addItem(id, text); }
    int currentTab(int id) const override { return currentIndex(id); }
    void setCurrentTab(int id, int index) override { setCurrentIndex(id, index); }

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
    void* nativeHandle() override { return nullptr; }

    // --- What a user does (false, with a note on stderr, when refused) ---
    // Button / toolbar-less command: raises Command. Check box: toggles it
    // first; radio button: checks it (and unchecks its group) first.
    [[nodiscard]] bool click(int id);
    // A toolbar button (by command); refused unless its state is Enabled.
    [[nodiscard]] bool clickTool(int command);
    // Replaces an edit's text as typed (the limit and digits-only rules
    // apply; a StyleDropAsciiKeys rich edit drops characters below 128), then
    // raises EditChanged.
    [[nodiscard]] bool typeText(int id, std::string_view text);
    // Combo box item, list view row or tab; raises SelChanged.
    [[nodiscard]] bool selectItem(int id, int index);
    [[nodiscard]] bool selectTree(int id, TreeItem item);
    [[nodiscard]] bool doubleClick(int id, int rowOrItem);
    [[nodiscard]] bool dropDown(int id);
    // Rich edit context menu (RichMenu*); refused while the item is greyed.
    [[nodiscard]] bool richMenu(int id, int command);
    // A key; returns whether a handler consumed it (unconsumed keys get the
    // normal processing, see dialog.h).
    bool key(bool down, int code);
    // Right button down at x, y relative to control id (-1: the dialog);
    // returns whether a handler consumed it.
    bool rightClick(int x, int y, int id = -1);
    // The close box; returns whether the dialog closed.
    bool closeBox();
    // The focus leaves the edit for another control (Tab or a click
    // elsewhere): raises FocusLost. The edit must have the focus.
    [[nodiscard]] bool leaveEdit(int id);

    // --- What a test reads back ---
    const std::vector<RichRun>& richRuns(int id) const;
    std::vector<ListColumn> columns(int id) const;
    std::vector<ToolButton> toolButtons(int id) const;  // with the current images and tips
    std::vector<std::string> toolImages(int id) const;
    int rangeLow(int id) const;
    int rangeHigh(int id) const;
    std::optional<uint32_t> textColour(int id) const;
    bool isReadOnly(int id) const;
    int focus() const { return focus_; }
    bool hasControl(int id) const { return controls_.count(id) != 0; }
    ControlKind kind(int id) const;
    // First tree item (depth first, in order) with this text; 0 when none.
    TreeItem findTreeItem(int id, std::string_view text) const;
    bool treeItemExpanded(int id, TreeItem item) const;
    bool isClosed() const { return closed_; }
    int result() const { return result_; }
    int raisedCount() const { return raised_; }
    Rect rect() const { return rect_; }
    const DialogTemplate& dialogTemplate() const { return tmpl_; }
    HeadlessDialog* parentDialog() const { return parent_; }
    HeadlessDialog* owner() const { return owner_; }
    HeadlessBackend& backend() const { return backend_; }

    // Used by the backend for modal runs.
    void beginModal();
    void setBlocked(bool on) { blocked_ += on ? 1 : -1; }

  private:
    struct TreeNode {
        TreeItem parent = 0;
        std::string text;
        intptr_t data = 0;
        std::vector<TreeItem> children;
        bool expanded = false;
    };
    struct ToolEntry {
        ToolButton button;
        ToolState state = ToolState::Enabled;
    };
    struct Control {
        ControlTemplate tmpl;
        std::string text;
        bool checked = false;
        bool enabled = true;
        bool shown = true;
        std::optional<uint32_t> colour;
        int radioGroup = -1;
        std::vector<std::string> items;  // combo box items, tab titles
        int current = -1;
        std::vector<ListColumn> columns;
        std::vector<std::vector<std::string>> rows;
        int selectedRow = -1;
        std::map<TreeItem, TreeNode> tree;
        std::vector<TreeItem> roots;
        TreeItem selectedItem = 0;
        int low = 0, high = 100, pos = 0;
        std::vector<RichRun> runs;
        int richBreaks = 0;  // line ends in runs
        bool allSelected = false;
        std::vector<std::string> images;
        std::vector<ToolEntry> tools;
    };

    Control* find(int id);
    const Control* find(int id) const;
    Control* findKind(int id, std::initializer_list<ControlKind> kinds, const char* what);
    const Control* findKind(int id, std::initializer_list<ControlKind> kinds,
                            const char* what) const;
    ToolEntry* findTool(int id, int command);
    const ToolEntry* findTool(int id, int command) const;
    bool refuse(const char* action, int id, const char* why) const;
    bool canUse(const char* action, int id, const Control* c) const;
    bool reachable(const char* action, int id) const;  // dialog shown and not blocked
    bool raise(const Event& e);                        // this dialog's handler
    bool raiseChain(const Event& e);                   // this one, then its parents
    void command(int id);                              // Command with default processing
    HeadlessDialog* topLevel();
    void checkRadio(Control& c);

    HeadlessBackend& backend_;
    DialogTemplate tmpl_;
    HeadlessDialog* owner_;
    HeadlessDialog* parent_;
    int parentControl_;
    std::map<int, Control> controls_;
    EventHandler handler_;
    std::string caption_;
    bool visible_ = false;
    bool closed_ = false;
    int result_ = 0;
    int focus_ = -1;
    int raised_ = 0;
    int blocked_ = 0;
    Rect rect_;
};

}  // namespace bx::ui
