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
    StyleCentre = 1u << 9,          // static text centred
    StyleRight = 1u << 10,          // static text right-aligned
    StyleGroup = 1u << 11,          // radio button: starts a new group (see below)
    StyleDropAsciiKeys = 1u << 12,  // rich edit: typed characters below 128 are discarded
    // Resizable windows: how a control follows the dialog's right and bottom
    // edges when the dialog grows or shrinks (default: it stays where it is).
    StyleAnchorRight = 1u << 13,   // right edge keeps its distance: the control stretches
    StyleAnchorBottom = 1u << 14,  // bottom edge keeps its distance: the control stretches
    StyleMoveRight = 1u << 15,     // moves with the right edge, keeps its width
    StyleMoveDown = 1u << 16,      // moves with the bottom edge, keeps its height
};
// Radio buttons form groups: each run of consecutive radio buttons in the
// template is one group, and a radio button with StyleGroup starts a new one.
// Checking one (by click or setChecked) unchecks the others of its group.

struct ControlTemplate {
    int id = -1;  // -1 for labels nobody addresses
    ControlKind kind = ControlKind::Static;
    std::string text;                  // UTF-8
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    uint32_t style = StyleNone;
    int limit = 0;  // edit: maximum characters, 0 = no limit
};

struct DialogTemplate {
    int id = 0;  // resource number
    std::string caption;
    int cx = 0, cy = 0;  // dialog units
    std::vector<ControlTemplate> controls;
    bool child = false;      // a page placed inside another dialog
    bool resizable = false;  // top level: the user may resize it (see the anchor styles)
    std::string fontName = "SimSun";
    int fontPoints = 9;
};

// Message box answers, as the platform numbers them.
enum : int { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };
enum class MessageBoxKind : uint8_t { Ok, YesNo, OkCancel };

enum class EventKind : uint8_t {
    Command,      // button, check box, radio button, toolbar button clicked
    EditChanged,  // edit text changed by the user
    SelChanged,   // combo box, list view, tree view or tab selection changed by the user
    DoubleClick,  // list view or tree view row
    DropDown,     // a combo box's list is about to open (it may be refilled now)
    KeyDown,      // value = key code (see keys below)
    KeyUp,
    RightButtonDown,  // x, y relative to the control (id) or the dialog (id -1)
    Timer,            // not used by the framework itself; reserved
    Close,            // the window's close box
    FocusLost,        // a single-line edit lost the focus to another control (Tab, a click)
};

// Key codes passed with KeyDown/KeyUp (Windows virtual-key numbers).
enum : int { KeyReturn = 0x0D, KeyEscape = 0x1B, KeyF6 = 0x75, KeyF12 = 0x7B };

struct Event {
    EventKind kind = EventKind::Command;
    int id = -1;
    int value = 0;
    int x = 0, y = 0;
};

// Handlers return true when they consumed the event. Unconsumed events get the
// normal processing of a dialog:
// - KeyDown Escape → Command IdCancel; KeyDown Return → Command of the
//   StyleDefault button, else IdOk when the dialog has such a button;
// - Close (the close box) → Command IdCancel;
// - Command IdOk / IdCancel → close(IdOk / IdCancel).
// Key and mouse events of a child page go to the page's handler first, then
// to its parent dialog's (as the parent's message filter would see them).
// Events are raised by the user's actions only: setText, setCurrentIndex,
// selectRow, setCurrentTab and setChecked raise nothing; selectTreeItem is
// the one exception (it raises SelChanged like a click).
using EventHandler = std::function<bool(const Event&)>;

struct ListColumn {
    std::string title;
    int width = 100;  // pixels
};

// Pixel rectangle (used where placement is given in pixels).
struct Rect {
    int x = 0, y = 0, cx = 0, cy = 0;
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
    virtual void placePixels(const Rect& r) = 0;           // pixels, in the parent
    // Pixels: id -1 the dialog's client area, else the control's client area;
    // both with x = y = 0 (the size is what counts).
    virtual Rect clientRect(int id) const = 0;
    // Moves and sizes a control (dialog units, as in the template); the
    // window's resizing anchors it from its new place.
    virtual void placeControl(int id, int x, int y, int cx, int cy) = 0;
    virtual void close(int result) = 0;  // ends a modal run with result
    virtual void bringToFront() = 0;

    // Any control.
    // Edit, static, button, group box, rich edit; a combo box's current item.
    // An edit's limit also cuts text set by code.
    virtual std::string text(int id) const = 0;
    // Whether the control's text is empty, without copying it (the log asks
    // before every line).
    virtual bool isTextEmpty(int id) const { return text(id).empty(); }
    virtual void setText(int id, std::string_view text) = 0;
    virtual bool isChecked(int id) const = 0;
    virtual void setChecked(int id, bool on) = 0;
    virtual bool isEnabled(int id) const = 0;
    virtual void setEnabled(int id, bool on) = 0;
    virtual bool isShown(int id) const = 0;
    virtual void setShown(int id, bool on) = 0;
    virtual void setFocus(int id) = 0;                     // -1: the window
    virtual void setTextColour(int id, uint32_t rgb) = 0;  // 0xBBGGRR as the platform does
    // Edits: multi-line text and the rich edit report line ends as "\r\n"
    // whichever of "\r\n", "\n", "\r" was set.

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
    virtual void setCell(int id, int row, int column, std::string_view text) = 0;
    virtual int selectedRow(int id) const = 0;    // first selected row, -1 when none
    virtual void selectRow(int id, int row) = 0;  // -1: no selection

    // Tree view. Selecting an item by code raises SelChanged like a click.
    virtual TreeItem addTreeItem(int id, TreeItem parent, std::string_view text, intptr_t data) = 0;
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
    // setText replaces the whole content with default-format text. Its
    // context menu offers 32777 "全选", 32778 "复制" (greyed while nothing is
    // selected) and 32776 "清除" (empties it); the control handles them itself.
    virtual void appendRich(int id, std::string_view text, std::optional<uint32_t> colour,
                            bool bold) = 0;
    virtual void clearRich(int id) = 0;
    virtual void trimRichLines(int id, int maxLines) = 0;  // drop the oldest lines

    // Toolbar. Images by index: iconNames[i] is a freedesktop icon name (the
    // installed theme's artwork; a simple drawn icon when the theme lacks it).
    // Indeterminate shows the button greyed and refuses clicks.
    virtual void setToolImages(int id, const std::vector<std::string>& iconNames) = 0;
    virtual void setToolButtons(int id, const std::vector<ToolButton>& buttons) = 0;
    virtual void setToolState(int id, int command, ToolState state) = 0;
    virtual ToolState toolState(int id, int command) const = 0;
    virtual void setToolImage(int id, int command, int image) = 0;
    virtual int toolImage(int id, int command) const = 0;
    virtual void setToolTip(int id, int command, std::string_view tip) = 0;
    virtual std::string toolTip(int id, int command) const = 0;

    // Modal helpers shown over this dialog. An empty caption uses the
    // dialog's own.
    virtual int messageBox(std::string_view text, std::string_view caption,
                           MessageBoxKind kind) = 0;
    // filter: Windows filter text ("Hex Files(*.hex)|*.hex|All(*.*)|*.*||").
    // An empty title uses the system's ("打开" / "另存为").
    virtual std::optional<std::string> openFileDialog(std::string_view filter,
                                                      std::string_view title) = 0;
    // Several files; empty when cancelled.
    virtual std::vector<std::string> openFilesDialog(std::string_view filter,
                                                     std::string_view title) = 0;
    // defaultExt (without the dot) is appended to a name typed without one.
    virtual std::optional<std::string> saveFileDialog(std::string_view filter,
                                                      std::string_view title,
                                                      std::string_view defaultName,
                                                      std::string_view defaultExt) = 0;

    // Child page (template.child set); hidden until shown. Its parent is this
    // dialog, or the control parentId (a tab control: the page then lives
    // inside it, and placePixels is relative to the tab control).
    virtual std::unique_ptr<Dialog> createChild(const DialogTemplate& tmpl, int parentId = -1) = 0;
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
    // Whether the left mouse button is down right now (GetAsyncKeyState).
    virtual bool leftButtonDown() const = 0;
    // Whether an operator looks at the windows (the Qt backend). Dialogs then
    // say at once what scripted runs leave unsaid: why a chosen model cannot
    // be used, which operation a running job performs.
    virtual bool operatorView() const { return false; }
};

// Dialog units to pixels: x = du·avgCharWidth/4, y = du·charHeight/8
// (rounded like MulDiv). The headless backend uses avgCharWidth 6 and
// charHeight 12 (SimSun 9 pt at 96 dpi).
inline int dialogUnitsToPixels(int du, int base, int divisor) {
    long long v = (long long)du * base;
    return int(v >= 0 ? (v + divisor / 2) / divisor : -((-v + divisor / 2) / divisor));
}

}  // namespace bx::ui
