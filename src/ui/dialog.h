// Dialog framework: the interface every dialog's logic is written against.
// A dialog is built from a template (controls by id, positions in dialog
// units) by a backend: Qt widgets for the programs, an in-memory model for
// tests and command-line use. Logic never sees which backend it runs on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bx::ui {

enum class ControlKind : uint8_t {
    Static,
    Edit,
    Button,
    CheckBox,
    RadioButton,
    GroupBox,
    ComboBox,  // drop-down list
    ListView,  // report mode
    TreeView,
    TabControl,
    ProgressBar,
    RichEdit,
    Toolbar,
};

// Control styles (bit set).
enum : uint32_t {
    StyleNone = 0,
    StyleHidden = 1u << 0,
    StyleDisabled = 1u << 1,
    StyleReadOnly = 1u << 2,
    StyleMultiline = 1u << 3,
    StyleNumber = 1u << 4,         // edit accepts digits only
    StyleGridLines = 1u << 5,      // list view
    StyleFullRowSelect = 1u << 6,  // list view
    StyleDefault = 1u << 7,        // default push button
    StyleVScroll = 1u << 8,
    StyleCentre = 1u << 9,         // static text centred
    StyleRight = 1u << 10,         // static text right-aligned
};

struct ControlTemplate {
    int id = -1;  // -1 for labels nobody addresses
    ControlKind kind = ControlKind::Static;
    std::string text;          // UTF-8
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    uint32_t style = StyleNone;
    int limit = 0;  // edit: maximum characters, 0 = no limit
};

struct DialogTemplate {
    int id = 0;  // resource number
    std::string caption;
    int cx = 0, cy = 0;  // dialog units
    std::vector<ControlTemplate> controls;
    bool child = false;  // a page placed inside another dialog
    std::string fontName = "SimSun";
    int fontPoints = 9;
};

// Message box answers, as the platform numbers them.
enum : int { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };
enum class MessageBoxKind : uint8_t { Ok, YesNo, OkCancel };

enum class EventKind : uint8_t {
    Command,     // button, check box, radio button, toolbar button clicked
    EditChanged, // edit text changed by the user
    SelChanged,  // combo box, list view, tree view or tab selection changed
    DoubleClick, // list view or tree view row
    KeyDown,     // value = key code (see keys below)
    KeyUp,
    RightButtonDown,  // x, y relative to the control (id) or the dialog (id -1)
    Timer,       // not used by the framework itself; reserved
    Close,       // the window's close box
};

// Key codes passed with KeyDown/KeyUp (Windows virtual-key numbers).
enum : int { KeyReturn = 0x0D, KeyEscape = 0x1B, KeyF6 = 0x75, KeyF12 = 0x7B };

struct Event {
    EventKind kind = EventKind::Command;
    int id = -1;
    int value = 0;
    int x = 0, y = 0;
};

// Handlers return true when they consumed the event (keys and mouse:
// normal processing is skipped; Close: the window stays open).
using EventHandler = std::function<bool(const Event&)>;

struct ListColumn {
    std::string title;
    int width = 100;  // pixels
};

using TreeItem = intptr_t;  // 0 = none / root
enum class ToolState : uint8_t { Enabled, Indeterminate, Hidden };

struct ToolButton {
    int command = 0;  // 0 = separator
    int image = 0;    // index into the toolbar image list
    std::string tip;
};

class Dialog {
public:
    virtual ~Dialog() = default;

    virtual int templateId() const = 0;
    virtual void setEventHandler(EventHandler handler) = 0;

    // The window itself.
    virtual void setCaption(std::string_view text) = 0;
    virtual std::string caption() const = 0;
    virtual void setVisible(bool on) = 0;
    virtual bool isVisible() const = 0;
    virtual void place(int x, int y, int cx, int cy) = 0;  // dialog units, in the parent
    virtual void close(int result) = 0;                    // ends a modal run with result
    virtual void bringToFront() = 0;

    // Any control.
    virtual std::string text(int id) const = 0;  // edit, static, button, rich edit
    virtual void setText(int id, std::string_view text) = 0;
    virtual bool isChecked(int id) const = 0;
    virtual void setChecked(int id, bool on) = 0;
    virtual bool isEnabled(int id) const = 0;
    virtual void setEnabled(int id, bool on) = 0;
    virtual bool isShown(int id) const = 0;
    virtual void setShown(int id, bool on) = 0;
    virtual void setFocus(int id) = 0;  // -1: the window
    virtual void setTextColour(int id, uint32_t rgb) = 0;  // 0xBBGGRR as the platform does

    // Combo box.
    virtual void clearItems(int id) = 0;
    virtual void addItem(int id, std::string_view text) = 0;
    virtual int itemCount(int id) const = 0;
    virtual std::string itemText(int id, int index) const = 0;
    virtual int currentIndex(int id) const = 0;  // -1 when none
    virtual void setCurrentIndex(int id, int index) = 0;

    // List view (report mode).
    virtual void setColumns(int id, const std::vector<ListColumn>& columns) = 0;
    virtual int addRow(int id, const std::vector<std::string>& cells) = 0;
    virtual void clearRows(int id) = 0;
    virtual int rowCount(int id) const = 0;
    virtual std::string cell(int id, int row, int column) const = 0;
    virtual int selectedRow(int id) const = 0;  // first selected row, -1 when none
    virtual void selectRow(int id, int row) = 0;

    // Tree view. Selecting an item by code raises SelChanged like a click.
    virtual TreeItem addTreeItem(int id, TreeItem parent, std::string_view text,
                                 intptr_t data) = 0;
    virtual void clearTree(int id) = 0;
    virtual TreeItem selectedTreeItem(int id) const = 0;
    virtual void selectTreeItem(int id, TreeItem item) = 0;
    virtual intptr_t treeItemData(int id, TreeItem item) const = 0;
    virtual std::string treeItemText(int id, TreeItem item) const = 0;
    virtual std::vector<TreeItem> treeChildren(int id, TreeItem parent) const = 0;
    virtual void expandTreeItem(int id, TreeItem item) = 0;

    // Tab control.
    virtual void addTab(int id, std::string_view text) = 0;
    virtual int currentTab(int id) const = 0;
    virtual void setCurrentTab(int id, int index) = 0;

    // Progress bar.
    virtual void setRange(int id, int low, int high) = 0;
    virtual void setPosition(int id, int position) = 0;
    virtual int position(int id) const = 0;

    // Rich edit: append at the end and scroll there. colour: 0xBBGGRR, bold run.
    virtual void appendRich(int id, std::string_view text, std::optional<uint32_t> colour,
                            bool bold) = 0;
    virtual void clearRich(int id) = 0;
    virtual void trimRichLines(int id, int maxLines) = 0;  // drop the oldest lines

    // Toolbar.
    virtual void setToolButtons(int id, const std::vector<ToolButton>& buttons) = 0;
    virtual void setToolState(int id, int command, ToolState state) = 0;
    virtual ToolState toolState(int id, int command) const = 0;
    virtual void setToolImage(int id, int command, int image) = 0;
    virtual int toolImage(int id, int command) const = 0;
    virtual void setToolTip(int id, int command, std::string_view tip) = 0;
    virtual std::string toolTip(int id, int command) const = 0;

    // Modal helpers shown over this dialog.
    virtual int messageBox(std::string_view text, std::string_view caption,
                           MessageBoxKind kind) = 0;
    // filter: Windows filter text ("Hex Files(*.hex)|*.hex|All(*.*)|*.*||").
    virtual std::optional<std::string> openFileDialog(std::string_view filter,
                                                      std::string_view title) = 0;
    virtual std::optional<std::string> saveFileDialog(std::string_view filter,
                                                      std::string_view defaultName) = 0;

    // Child page (template.child set) inside this dialog; hidden until shown.
    virtual std::unique_ptr<Dialog> createChild(const DialogTemplate& tmpl) = 0;
    // The backend's own object (the QWidget for Qt, null headless).
    virtual void* nativeHandle() = 0;
};

// Creates dialogs and runs them.
class Backend {
public:
    virtual ~Backend() = default;
    // A top-level dialog (hidden until shown or run).
    virtual std::unique_ptr<Dialog> createDialog(const DialogTemplate& tmpl, Dialog* owner) = 0;
    // Shows the dialog modally over its owner until close(result); returns result.
    // `init` runs once the controls exist, before the dialog is shown (WM_INITDIALOG).
    virtual int runModal(Dialog& dialog, const std::function<void()>& init) = 0;
};

}  // namespace bx::ui
