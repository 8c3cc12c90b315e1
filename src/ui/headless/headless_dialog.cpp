/*
 * Simulates a dialog and its controls in memory, so dialog code can run and be driven without
 * drawing anything. The constructor builds per-control state from a DialogTemplate and registers
 * with the backend. Setters and getters then change and read that state. User-action methods such
 * as click, typeText and key first check that the control and every enclosing dialog can be used,
 * then change state and raise events to the installed handler. Pages made by createChild point to
 * their parent: key and rightClick events bubble up that chain, and Return, Escape and Cancel act
 * on the top-level dialog. Refusals and failed lookups are printed to stderr and reported as false
 * or empty values, while message boxes, file dialogs, the clipboard and tree item handles go
 * through the shared backend.
 */
#include "ui/headless/headless_dialog.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "ui/headless/headless_backend.h"
#include "ui/line_ends.h"

namespace bx::ui {

namespace {

// SimSun 9 pt at 96 dpi: average character width 6, height 12 pixels.
constexpr int kBaseX = 6, kBaseY = 12;

// Indexes by the enum's integer value, so this list must stay in the same order as ControlKind and
// cover every kind passed to it.
const char* kindName(ControlKind k) {
    static const char* const names[] = {
        "static",    "edit",      "button", "check box",    "radio",     "group",  "combo box",
        "list view", "tree view", "tab",    "progress bar", "rich edit", "toolbar"};
    return names[static_cast<int>(k)];
}

// Number of UTF-8 characters.
size_t charCount(std::string_view s) {
    // Counts every byte that is not a continuation byte (10xxxxxx), so each multi-byte sequence
    // counts once; "héllo" is 6 bytes but 5 characters.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first `chars` UTF-8 characters.
std::string firstChars(std::string_view s, size_t chars) {
    // n counts lead bytes seen, and the short-circuit keeps n++ from running on continuation
    // bytes. For "héllo" with chars 2, the loop stops at the lead byte 'l' (i = 3) and returns
    // "hé", so a sequence is never split.
    size_t n = 0, i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == chars) break;
    }
    return std::string(s.substr(0, i));
}

// Counts only CR LF pairs; a lone CR or LF is not counted. trimRichLines relies on this count
// matching the separators it later searches for.
int countBreaks(std::string_view s) {
    int n = 0;
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '\r' && s[i + 1] == '\n') ++n;
    return n;
}

// Rich edits are always multi-line; plain edits are multi-line only with StyleMultiline.
// Multi-line controls store their text with CR LF line ends.
bool isMultiLine(const ControlTemplate& t) {
    return t.kind == ControlKind::RichEdit ||
           (t.kind == ControlKind::Edit && (t.style & StyleMultiline));
}

}  // namespace

// Builds one Control per template entry, keyed by id, then sizes the window and registers it with
// the backend; the destructor undoes the registration.
HeadlessDialog::HeadlessDialog(HeadlessBackend& backend, const DialogTemplate& tmpl,
                               HeadlessDialog* owner, HeadlessDialog* parent, int parentControl)
    : backend_(backend),
      tmpl_(tmpl),
      owner_(owner),
      parent_(parent),
      parentControl_(parentControl),
      caption_(tmpl.caption) {
    // A new radio group starts when a radio button follows a non-radio control or carries
    // StyleGroup. For radio, radio, static, radio, radio+StyleGroup the groups are 0, 0, -, 1, 2.
    int group = -1;
    bool inRun = false;
    for (const ControlTemplate& t : tmpl.controls) {
        const bool radio = t.kind == ControlKind::RadioButton;
        if (radio && (!inRun || (t.style & StyleGroup))) ++group;
        inRun = radio;
        // Controls with a negative id still end or continue a radio run above, but get no state; a
        // repeated id reuses the same entry, and the later template overwrites it.
        if (t.id < 0) continue;
        Control& c = controls_[t.id];
        c.tmpl = t;
        c.text = isMultiLine(t) ? crlfLineEnds(t.text) : t.text;
        c.enabled = !(t.style & StyleDisabled);
        c.shown = !(t.style & StyleHidden);
        if (radio) c.radioGroup = group;
        // Initial rich text becomes a single run with no colour and not bold, and its break count
        // is kept for trimRichLines.
        if (t.kind == ControlKind::RichEdit && !t.text.empty()) {
            c.runs.push_back({c.text, {}, false});
            c.richBreaks = countBreaks(c.text);
        }
    }
    // The template gives the size in dialog units; it is stored in pixels, with kBaseX and 4 used
    // horizontally and kBaseY and 8 vertically.
    rect_ = {0, 0, dialogUnitsToPixels(tmpl.cx, kBaseX, 4),
             dialogUnitsToPixels(tmpl.cy, kBaseY, 8)};
    // The dialog passes itself to the backend, so it must not be copied or moved after
    // construction.
    backend_.registerDialog(this);
}

HeadlessDialog::~HeadlessDialog() {
    backend_.unregisterDialog(this);
}

// --- lookup and refusal ---

HeadlessDialog::Control* HeadlessDialog::find(int id) {
    // Returns a pointer into controls_; the caller must not keep it across calls that could add or
    // remove controls.
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

const HeadlessDialog::Control* HeadlessDialog::find(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

// Shares the lookup and the diagnostics with the const overload; the cast only restores the
// constness this object already has.
HeadlessDialog::Control* HeadlessDialog::findKind(int id, std::initializer_list<ControlKind> kinds,
                                                  const char* what) {
    return const_cast<Control*>(std::as_const(*this).findKind(id, kinds, what));
}

// Returns the control only if it exists and has one of the listed kinds. Otherwise it prints which
// check failed, naming the caller through `what`, and returns null.
const HeadlessDialog::Control* HeadlessDialog::findKind(int id,
                                                        std::initializer_list<ControlKind> kinds,
                                                        const char* what) const {
    const Control* c = find(id);
    if (!c) {
        std::fprintf(stderr, "headless dialog %d: %s: no control %d\n", tmpl_.id, what, id);
        return nullptr;
    }
    for (ControlKind k : kinds)
        if (c->tmpl.kind == k) return c;
    std::fprintf(stderr, "headless dialog %d: %s: control %d is a %s\n", tmpl_.id, what, id,
                 kindName(c->tmpl.kind));
    return nullptr;
}

// Always returns false, so callers can write `return refuse(...)` to report and fail in one step.
bool HeadlessDialog::refuse(const char* action, int id, const char* why) const {
    std::fprintf(stderr, "headless dialog %d: %s(%d) refused: %s\n", tmpl_.id, action, id, why);
    return false;
}

// Checks this dialog and then every ancestor page. The first closed, hidden or blocked dialog, or
// a page whose hosting control on the parent is hidden, refuses the action.
bool HeadlessDialog::reachable(const char* action, int id) const {
    for (const HeadlessDialog* d = this; d; d = d->parent_) {
        if (d->closed_) return refuse(action, id, "dialog closed");
        if (!d->visible_) return refuse(action, id, "dialog not visible");
        if (d->blocked_ > 0) return refuse(action, id, "window blocked by a modal dialog");
        if (d->parent_ && d->parentControl_ >= 0 && !d->parent_->isShown(d->parentControl_))
            return refuse(action, id, "page's parent control hidden");
    }
    return true;
}

// The checks run in order: existence, then visibility, then enabled state, then the dialog chain.
// Only the first failure is reported.
bool HeadlessDialog::canUse(const char* action, int id, const Control* c) const {
    if (!c) return refuse(action, id, "no such control");
    if (!c->shown) return refuse(action, id, "control hidden");
    if (!c->enabled) return refuse(action, id, "control disabled");
    return reachable(action, id);
}

// Follows parent_ links to the dialog that has no parent; returns this when the dialog is already
// top-level.
HeadlessDialog* HeadlessDialog::topLevel() {
    HeadlessDialog* d = this;
    while (d->parent_) d = d->parent_;
    return d;
}

// --- events ---

bool HeadlessDialog::raise(const Event& e) {
    // A true result means the handler consumed the event. Without a handler, nothing consumes it
    // and defaults may apply.
    if (!handler_) return false;
    EventHandler h = handler_;  // the handler may replace itself
    return h(e);
}

// Offers the event to this dialog, then to each parent in turn, and stops at the first handler
// that returns true.
bool HeadlessDialog::raiseChain(const Event& e) {
    for (HeadlessDialog* d = this; d; d = d->parent_)
        if (d->raise(e)) return true;
    return false;
}

// When no handler consumes OK or Cancel on a top-level dialog that is still open, the dialog
// closes with that id as its result. Pages never close themselves this way.
void HeadlessDialog::command(int id) {
    Event e;
    e.kind = EventKind::Command;
    e.id = id;
    if (!raise(e) && !parent_ && (id == IdOk || id == IdCancel) && !closed_) close(id);
}

// --- the window ---

void HeadlessDialog::place(int x, int y, int cx, int cy) {
    // Takes dialog units and stores pixels, converting each coordinate on the same axis rules as
    // the constructor.
    rect_ = {dialogUnitsToPixels(x, kBaseX, 4), dialogUnitsToPixels(y, kBaseY, 8),
             dialogUnitsToPixels(cx, kBaseX, 4), dialogUnitsToPixels(cy, kBaseY, 8)};
}

// Stores dialog units in the control's template; clientRect converts them to pixels when read. An
// unknown id is ignored.
void HeadlessDialog::placeControl(int id, int x, int y, int cx, int cy) {
    Control* c = find(id);
    if (!c) return;
    c->tmpl.x = x;
    c->tmpl.y = y;
    c->tmpl.cx = cx;
    c->tmpl.cy = cy;
}

// Id -1 means the dialog itself. An unknown control gives an empty rect, and the origin is always
// 0,0.
Rect HeadlessDialog::clientRect(int id) const {
    if (id == -1) return {0, 0, rect_.cx, rect_.cy};
    const Control* c = find(id);
    if (!c) return {};
    return {0, 0, dialogUnitsToPixels(c->tmpl.cx, kBaseX, 4),
            dialogUnitsToPixels(c->tmpl.cy, kBaseY, 8)};
}

// Hides the dialog and records the result; after this, reachable refuses every action on it and on
// its pages.
void HeadlessDialog::close(int result) {
    closed_ = true;
    result_ = result;
    visible_ = false;
}

// Resets the state that close sets, so the same dialog can be shown modally again after closing.
void HeadlessDialog::beginModal() {
    closed_ = false;
    result_ = 0;
    visible_ = true;
}

// --- any control ---

std::string HeadlessDialog::text(int id) const {
    // Unknown ids read as empty text.
    const Control* c = find(id);
    if (!c) return {};
    // Rich text is the concatenation of all runs, so colour and boldness are lost here.
    if (c->tmpl.kind == ControlKind::RichEdit) {
        std::string out;
        for (const RichRun& r : c->runs) out += r.text;
        return out;
    }
    // A combo box shows its current item, or nothing when no item is selected (-1). A tab control
    // falls through to its plain text.
    if (c->tmpl.kind == ControlKind::ComboBox)
        return c->current >= 0 ? c->items[size_t(c->current)] : std::string();
    return c->text;
}

// For a rich edit, checks the runs directly instead of building the joined string.
bool HeadlessDialog::isTextEmpty(int id) const {
    const Control* c = find(id);
    if (!c || c->tmpl.kind != ControlKind::RichEdit) return text(id).empty();
    for (const RichRun& r : c->runs)
        if (!r.text.empty()) return false;
    return true;
}

// Replaces the whole text. A rich edit gets one uncoloured, non-bold run and loses any select-all;
// empty text leaves it with no runs.
void HeadlessDialog::setText(int id, std::string_view text) {
    Control* c = find(id);
    if (!c) return;
    if (c->tmpl.kind == ControlKind::RichEdit) {
        c->runs.clear();
        c->allSelected = false;
        c->richBreaks = 0;
        if (!text.empty()) {
            c->runs.push_back({crlfLineEnds(text), {}, false});
            c->richBreaks = countBreaks(c->runs.back().text);
        }
        return;
    }
    c->text = isMultiLine(c->tmpl) ? crlfLineEnds(text) : std::string(text);
    // The limit counts UTF-8 characters after line-end conversion, so each CR LF uses two. With
    // limit 3, "héllo" becomes "hél".
    if (c->tmpl.kind == ControlKind::Edit && c->tmpl.limit > 0)
        c->text = firstChars(c->text, size_t(c->tmpl.limit));
}

bool HeadlessDialog::isChecked(int id) const {
    const Control* c = find(id);
    return c && c->checked;
}

// Unchecks every control that shares c's radioGroup value, then checks c, so at most one control
// per group stays checked.
void HeadlessDialog::checkRadio(Control& c) {
    for (auto& [otherId, other] : controls_)
        if (other.radioGroup == c.radioGroup) other.checked = false;
    c.checked = true;
}

// Checking a radio button clears its group. Unchecking one just clears it and checks no other
// button.
void HeadlessDialog::setChecked(int id, bool on) {
    Control* c = find(id);
    if (!c) return;
    if (c->tmpl.kind == ControlKind::RadioButton && on)
        checkRadio(*c);
    else
        c->checked = on;
}

bool HeadlessDialog::isEnabled(int id) const {
    const Control* c = find(id);
    return c && c->enabled;
}

void HeadlessDialog::setEnabled(int id, bool on) {
    if (Control* c = find(id)) c->enabled = on;
}

bool HeadlessDialog::isShown(int id) const {
    const Control* c = find(id);
    return c && c->shown;
}

void HeadlessDialog::setShown(int id, bool on) {
    if (Control* c = find(id)) c->shown = on;
}

void HeadlessDialog::setTextColour(int id, uint32_t rgb) {
    if (Control* c = find(id)) c->colour = rgb;
}

// --- combo box (and tab titles) ---

void HeadlessDialog::clearItems(int id) {
    // Tab controls keep their titles in the same item list as combo boxes; clearing leaves no
    // current item.
    if (Control* c = findKind(id, {ControlKind::ComboBox, ControlKind::TabControl}, "clearItems")) {
        c->items.clear();
        c->current = -1;
    }
}

// Stores a copy of the text as a new item at the end of the list.
void HeadlessDialog::addItem(int id, std::string_view text) {
    if (Control* c = findKind(id, {ControlKind::ComboBox, ControlKind::TabControl}, "addItem")) {
        c->items.emplace_back(text);
        // A tab control always has a current tab once it has one.
        if (c->tmpl.kind == ControlKind::TabControl && c->current < 0) c->current = 0;
    }
}

int HeadlessDialog::itemCount(int id) const {
    const Control* c = find(id);
    return c ? int(c->items.size()) : 0;
}

std::string HeadlessDialog::itemText(int id, int index) const {
    const Control* c = find(id);
    if (!c || index < 0 || index >= int(c->items.size())) return {};
    return c->items[size_t(index)];
}

int HeadlessDialog::currentIndex(int id) const {
    const Control* c = find(id);
    return c ? c->current : -1;
}

// An out-of-range index clears the selection to -1 instead of failing; this also applies to tab
// controls.
void HeadlessDialog::setCurrentIndex(int id, int index) {
    Control* c = find(id);
    if (!c) return;
    c->current = index >= 0 && index < int(c->items.size()) ? index : -1;
}

// --- list view ---

void HeadlessDialog::setColumns(int id, const std::vector<ListColumn>& columns) {
    // Replaces all columns; the existing rows keep their cells as they are.
    if (Control* c = findKind(id, {ControlKind::ListView}, "setColumns")) c->columns = columns;
}

// Returns the new row's index, or -1 when the id is not a list view.
int HeadlessDialog::addRow(int id, const std::vector<std::string>& cells) {
    Control* c = findKind(id, {ControlKind::ListView}, "addRow");
    if (!c) return -1;
    c->rows.push_back(cells);
    return int(c->rows.size()) - 1;
}

void HeadlessDialog::clearRows(int id) {
    if (Control* c = findKind(id, {ControlKind::ListView}, "clearRows")) {
        c->rows.clear();
        c->selectedRow = -1;
    }
}

int HeadlessDialog::rowCount(int id) const {
    const Control* c = find(id);
    return c ? int(c->rows.size()) : 0;
}

std::string HeadlessDialog::cell(int id, int row, int column) const {
    const Control* c = find(id);
    if (!c || row < 0 || row >= int(c->rows.size())) return {};
    const auto& cells = c->rows[size_t(row)];
    return column >= 0 && column < int(cells.size()) ? cells[size_t(column)] : std::string();
}

// An out-of-range row or a negative column is ignored. A column past the row's end grows the row,
// filling the gap with empty cells.
void HeadlessDialog::setCell(int id, int row, int column, std::string_view text) {
    Control* c = findKind(id, {ControlKind::ListView}, "setCell");
    if (!c || row < 0 || row >= int(c->rows.size()) || column < 0) return;
    auto& cells = c->rows[size_t(row)];
    if (column >= int(cells.size())) cells.resize(size_t(column) + 1);
    cells[size_t(column)] = text;
}

int HeadlessDialog::selectedRow(int id) const {
    const Control* c = find(id);
    return c ? c->selectedRow : -1;
}

// An out-of-range row clears the selection to -1. No event is raised, unlike selectItem.
void HeadlessDialog::selectRow(int id, int row) {
    Control* c = find(id);
    if (c) c->selectedRow = row >= 0 && row < int(c->rows.size()) ? row : -1;
}

// --- tree view ---

TreeItem HeadlessDialog::addTreeItem(int id, TreeItem parent, std::string_view text,
                                     intptr_t data) {
    // Returns 0 on failure. A parent of 0 adds a root item.
    Control* c = findKind(id, {ControlKind::TreeView}, "addTreeItem");
    if (!c) return 0;
    // Refuses a parent handle that this tree does not hold, so children never hang off missing
    // nodes.
    if (parent && !c->tree.count(parent)) return 0;
    // Handles come from the backend, not from this control, and clearTree does not reuse them.
    TreeItem item = backend_.nextTreeItem();
    TreeNode& node = c->tree[item];
    node.parent = parent;
    node.text = text;
    node.data = data;
    (parent ? c->tree[parent].children : c->roots).push_back(item);
    return item;
}

// Drops every node and root and clears the selection to 0.
void HeadlessDialog::clearTree(int id) {
    if (Control* c = findKind(id, {ControlKind::TreeView}, "clearTree")) {
        c->tree.clear();
        c->roots.clear();
        c->selectedItem = 0;
    }
}

TreeItem HeadlessDialog::selectedTreeItem(int id) const {
    const Control* c = find(id);
    return c ? c->selectedItem : 0;
}

// Item 0 clears the selection; an unknown item is ignored without a message.
void HeadlessDialog::selectTreeItem(int id, TreeItem item) {
    Control* c = find(id);
    if (!c || (item && !c->tree.count(item))) return;
    // Reselecting the current item raises no SelChanged event.
    if (c->selectedItem == item) return;
    c->selectedItem = item;
    // Make the item visible, as the tree view does.
    for (TreeItem p = item ? c->tree[item].parent : 0; p; p = c->tree[p].parent)
        c->tree[p].expanded = true;
    Event e;
    e.kind = EventKind::SelChanged;
    e.id = id;
    e.value = int(item);
    raise(e);
}

intptr_t HeadlessDialog::treeItemData(int id, TreeItem item) const {
    const Control* c = find(id);
    if (!c) return 0;
    auto it = c->tree.find(item);
    return it == c->tree.end() ? 0 : it->second.data;
}

std::string HeadlessDialog::treeItemText(int id, TreeItem item) const {
    const Control* c = find(id);
    if (!c) return {};
    auto it = c->tree.find(item);
    return it == c->tree.end() ? std::string() : it->second.text;
}

std::vector<TreeItem> HeadlessDialog::treeChildren(int id, TreeItem parent) const {
    const Control* c = find(id);
    if (!c) return {};
    if (!parent) return c->roots;
    auto it = c->tree.find(parent);
    return it == c->tree.end() ? std::vector<TreeItem>() : it->second.children;
}

void HeadlessDialog::expandTreeItem(int id, TreeItem item) {
    Control* c = find(id);
    if (!c) return;
    auto it = c->tree.find(item);
    if (it != c->tree.end()) it->second.expanded = true;
}

// Searches depth-first in display order and returns the first item whose text matches exactly, or
// 0 if none does.
TreeItem HeadlessDialog::findTreeItem(int id, std::string_view text) const {
    const Control* c = find(id);
    if (!c) return 0;
    // Roots are pushed in reverse, and so are children below, so the first child is popped first.
    // Roots A, B with A's child A1 are visited as A, A1, B.
    std::vector<TreeItem> stack(c->roots.rbegin(), c->roots.rend());
    while (!stack.empty()) {
        TreeItem item = stack.back();
        stack.pop_back();
        const TreeNode& node = c->tree.at(item);
        if (node.text == text) return item;
        stack.insert(stack.end(), node.children.rbegin(), node.children.rend());
    }
    return 0;
}

bool HeadlessDialog::treeItemExpanded(int id, TreeItem item) const {
    const Control* c = find(id);
    if (!c) return false;
    auto it = c->tree.find(item);
    return it != c->tree.end() && it->second.expanded;
}

// --- progress bar ---

void HeadlessDialog::setRange(int id, int low, int high) {
    if (Control* c = findKind(id, {ControlKind::ProgressBar}, "setRange")) {
        c->low = low;
        c->high = high;
        // Clamps the current position into the new range. With 0..100 and pos 150, pos becomes
        // 100. If low > high, the result is high.
        c->pos = std::min(std::max(c->pos, low), high);
    }
}

// Positions outside low..high are clamped to the nearest end.
void HeadlessDialog::setPosition(int id, int position) {
    if (Control* c = findKind(id, {ControlKind::ProgressBar}, "setPosition"))
        c->pos = std::min(std::max(position, c->low), c->high);
}

int HeadlessDialog::position(int id) const {
    const Control* c = find(id);
    return c ? c->pos : 0;
}

int HeadlessDialog::rangeLow(int id) const {
    const Control* c = find(id);
    return c ? c->low : 0;
}

int HeadlessDialog::rangeHigh(int id) const {
    const Control* c = find(id);
    return c ? c->high : 0;
}

// --- rich edit ---

void HeadlessDialog::appendRich(int id, std::string_view text, std::optional<uint32_t> colour,
                                bool bold) {
    // Empty text is ignored, and it also leaves any select-all in place.
    Control* c = findKind(id, {ControlKind::RichEdit}, "appendRich");
    if (!c || text.empty()) return;
    std::string t = crlfLineEnds(text);
    c->richBreaks += countBreaks(t);
    // Joins the last run when its colour and boldness match, so repeated appends in one style stay
    // a single run.
    if (!c->runs.empty() && c->runs.back().colour == colour && c->runs.back().bold == bold)
        c->runs.back().text += t;
    else
        c->runs.push_back({std::move(t), colour, bold});
    c->allSelected = false;
}

void HeadlessDialog::clearRich(int id) {
    if (Control* c = findKind(id, {ControlKind::RichEdit}, "clearRich")) {
        c->runs.clear();
        c->richBreaks = 0;
        c->allSelected = false;
    }
}

// Keeps the last maxLines lines by cutting whole lines from the top; a value below 1 does nothing.
void HeadlessDialog::trimRichLines(int id, int maxLines) {
    Control* c = findKind(id, {ControlKind::RichEdit}, "trimRichLines");
    if (!c || maxLines < 1) return;
    // The line count is breaks + 1. For "a\r\nb\r\nc" (2 breaks) with maxLines 2, drop is 1 and
    // the text becomes "b\r\nc".
    int drop = c->richBreaks + 1 - maxLines;  // lines to remove from the top
    if (drop > 0) c->richBreaks -= drop;
    // Each pass consumes up to `drop` breaks from the first run. A run with too few breaks is
    // removed whole, and the rest carries on into the next run.
    while (drop > 0 && !c->runs.empty()) {
        std::string& t = c->runs.front().text;
        size_t pos = 0;
        while (drop > 0) {
            size_t br = t.find("\r\n", pos);
            if (br == std::string::npos) break;
            pos = br + 2;
            --drop;
        }
        // If breaks remain to be dropped, this run's text, including the partial line after its
        // last break, lies entirely in dropped lines.
        if (drop > 0) {
            c->runs.erase(c->runs.begin());  // the whole run lies in dropped lines
        } else {
            t.erase(0, pos);
            if (t.empty()) c->runs.erase(c->runs.begin());
        }
    }
    c->allSelected = false;
}

// An unknown id returns a reference to a static empty vector, so the reference stays valid for the
// caller.
const std::vector<RichRun>& HeadlessDialog::richRuns(int id) const {
    static const std::vector<RichRun> none;
    const Control* c = find(id);
    return c ? c->runs : none;
}

// --- toolbar ---

HeadlessDialog::ToolEntry* HeadlessDialog::findTool(int id, int command) {
    // Shares the search with the const overload; the cast only restores the constness this object
    // already has.
    return const_cast<ToolEntry*>(std::as_const(*this).findTool(id, command));
}

const HeadlessDialog::ToolEntry* HeadlessDialog::findTool(int id, int command) const {
    const Control* c = find(id);
    // Command 0 never matches a button. When commands repeat, the first entry wins.
    if (!c || command == 0) return nullptr;
    for (const ToolEntry& t : c->tools)
        if (t.button.command == command) return &t;
    return nullptr;
}

void HeadlessDialog::setToolImages(int id, const std::vector<std::string>& iconNames) {
    if (Control* c = findKind(id, {ControlKind::Toolbar}, "setToolImages")) c->images = iconNames;
}

// Replaces every button; each new button starts Enabled.
void HeadlessDialog::setToolButtons(int id, const std::vector<ToolButton>& buttons) {
    Control* c = findKind(id, {ControlKind::Toolbar}, "setToolButtons");
    if (!c) return;
    c->tools.clear();
    for (const ToolButton& b : buttons) c->tools.push_back({b, ToolState::Enabled});
}

void HeadlessDialog::setToolState(int id, int command, ToolState state) {
    if (ToolEntry* t = findTool(id, command)) t->state = state;
}

// Unknown ids and commands report Hidden.
ToolState HeadlessDialog::toolState(int id, int command) const {
    const ToolEntry* t = findTool(id, command);
    return t ? t->state : ToolState::Hidden;
}

void HeadlessDialog::setToolImage(int id, int command, int image) {
    if (ToolEntry* t = findTool(id, command)) t->button.image = image;
}

int HeadlessDialog::toolImage(int id, int command) const {
    const ToolEntry* t = findTool(id, command);
    return t ? t->button.image : -1;
}

void HeadlessDialog::setToolTip(int id, int command, std::string_view tip) {
    if (ToolEntry* t = findTool(id, command)) t->button.tip = tip;
}

std::string HeadlessDialog::toolTip(int id, int command) const {
    const ToolEntry* t = findTool(id, command);
    return t ? t->button.tip : std::string();
}

std::vector<ToolButton> HeadlessDialog::toolButtons(int id) const {
    std::vector<ToolButton> out;
    if (const Control* c = find(id))
        for (const ToolEntry& t : c->tools) out.push_back(t.button);
    return out;
}

std::vector<std::string> HeadlessDialog::toolImages(int id) const {
    const Control* c = find(id);
    return c ? c->images : std::vector<std::string>();
}

// --- read-back helpers ---

std::vector<ListColumn> HeadlessDialog::columns(int id) const {
    const Control* c = find(id);
    return c ? c->columns : std::vector<ListColumn>();
}

// Returns nullopt both for an unknown id and for a control with no colour set.
std::optional<uint32_t> HeadlessDialog::textColour(int id) const {
    const Control* c = find(id);
    return c ? c->colour : std::nullopt;
}

bool HeadlessDialog::isReadOnly(int id) const {
    const Control* c = find(id);
    return c && (c->tmpl.style & StyleReadOnly);
}

// An unknown id reports Static, which cannot be told apart from a real static control.
ControlKind HeadlessDialog::kind(int id) const {
    const Control* c = find(id);
    return c ? c->tmpl.kind : ControlKind::Static;
}

// --- modal helpers ---

int HeadlessDialog::messageBox(std::string_view text, std::string_view caption,
                               MessageBoxKind kind) {
    MessageBoxRecord box;
    box.text = text;
    // An empty caption uses the top-level dialog's caption, even when called on a page; the
    // backend supplies the answer.
    box.caption = caption.empty() ? topLevel()->caption_ : std::string(caption);
    box.kind = kind;
    return backend_.showMessageBox(box);
}

// Returns the first path the backend gives back; an empty answer means the dialog was cancelled.
std::optional<std::string> HeadlessDialog::openFileDialog(std::string_view filter,
                                                          std::string_view title) {
    FileDialogRecord r;
    r.kind = FileDialogKind::Open;
    r.filter = filter;
    r.title = title;
    std::vector<std::string> answer = backend_.showFileDialog(std::move(r));
    if (answer.empty()) return std::nullopt;
    return answer.front();
}

std::vector<std::string> HeadlessDialog::openFilesDialog(std::string_view filter,
                                                         std::string_view title) {
    FileDialogRecord r;
    r.kind = FileDialogKind::OpenMany;
    r.filter = filter;
    r.title = title;
    return backend_.showFileDialog(std::move(r));
}

std::optional<std::string> HeadlessDialog::saveFileDialog(std::string_view filter,
                                                          std::string_view title,
                                                          std::string_view defaultName,
                                                          std::string_view defaultExt) {
    FileDialogRecord r;
    r.kind = FileDialogKind::Save;
    r.filter = filter;
    r.title = title;
    r.defaultName = defaultName;
    r.defaultExt = defaultExt;
    std::vector<std::string> answer = backend_.showFileDialog(std::move(r));
    if (answer.empty()) return std::nullopt;
    std::string path = answer.front();
    // As the real dialog does: a name typed without an extension gets the default one.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // Only '/' counts as a separator. "/tmp/notes" with "txt" becomes "/tmp/notes.txt",
    // "/tmp/v1.2/notes" also gets ".txt" because its dot comes before the last slash, and
    // "/tmp/a.md" is unchanged.
    if (!defaultExt.empty() &&
        (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
        path += "." + std::string(defaultExt);
    return path;
}

// The child is a page with this dialog as parent and no owner. parentId names the hosting control
// whose visibility gates the page in reachable.
std::unique_ptr<Dialog> HeadlessDialog::createChild(const DialogTemplate& tmpl, int parentId) {
    return std::make_unique<HeadlessDialog>(backend_, tmpl, nullptr, this, parentId);
}

// --- what a user does ---

bool HeadlessDialog::click(int id) {
    Control* c = find(id);
    if (!canUse("click", id, c)) return false;
    // A button changes no state, a check box toggles, and a radio button checks itself and clears
    // its group; the command then follows.
    switch (c->tmpl.kind) {
        case ControlKind::Button:
            break;
        case ControlKind::CheckBox:
            c->checked = !c->checked;
            break;
        case ControlKind::RadioButton:
            checkRadio(*c);
            break;
        default:
            return refuse("click", id, "not a button, check box or radio button");
    }
    // The focus moves before the command is raised, so a handler sees the clicked control as
    // focused.
    focus_ = id;
    command(id);
    return true;
}

// Scans toolbars for a button with this command, and the first toolbar holding it decides the
// outcome. Messages name the command, not the toolbar id.
bool HeadlessDialog::clickTool(int commandId) {
    for (auto& [id, c] : controls_) {
        if (c.tmpl.kind != ControlKind::Toolbar) continue;
        ToolEntry* t = findTool(id, commandId);
        if (!t) continue;
        // The toolbar control itself must be usable; then a hidden or greyed (Indeterminate)
        // button is refused.
        if (!canUse("clickTool", commandId, &c)) return false;
        if (t->state == ToolState::Hidden) return refuse("clickTool", commandId, "button hidden");
        if (t->state == ToolState::Indeterminate)
            return refuse("clickTool", commandId, "button greyed");
        command(commandId);
        return true;
    }
    return refuse("clickTool", commandId, "no such toolbar button");
}

// Replaces the whole text with the filtered input instead of appending, and always raises
// EditChanged.
bool HeadlessDialog::typeText(int id, std::string_view text) {
    Control* c = find(id);
    if (!canUse("typeText", id, c)) return false;
    const ControlKind k = c->tmpl.kind;
    if (k != ControlKind::Edit && k != ControlKind::RichEdit)
        return refuse("typeText", id, "not an edit");
    if (c->tmpl.style & StyleReadOnly) return refuse("typeText", id, "read-only");
    std::string typed;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        // With StyleDropAsciiKeys, a rich edit drops every ASCII byte and keeps only multi-byte
        // characters.
        if (k == ControlKind::RichEdit && (c->tmpl.style & StyleDropAsciiKeys) && ch < 0x80)
            continue;
        if (k == ControlKind::Edit && (c->tmpl.style & StyleNumber) && (ch < '0' || ch > '9'))
            continue;  // a digits-only edit refuses other characters (a whole UTF-8 sequence)
        typed += char(ch);
    }
    // Truncation here applies to rich edits as well; setText truncates plain edits again after
    // line-end conversion. With limit 4, "12ab" typed into a digits-only edit becomes "12".
    if (c->tmpl.limit > 0 && charCount(typed) > size_t(c->tmpl.limit))
        typed = firstChars(typed, size_t(c->tmpl.limit));
    focus_ = id;
    setText(id, typed);
    Event e;
    e.kind = EventKind::EditChanged;
    e.id = id;
    raise(e);
    return true;
}

// Combo boxes and tabs move the current item and list views move the selected row. SelChanged is
// raised even when the index does not change.
bool HeadlessDialog::selectItem(int id, int index) {
    Control* c = find(id);
    if (!canUse("selectItem", id, c)) return false;
    int count;
    switch (c->tmpl.kind) {
        case ControlKind::ComboBox:
        case ControlKind::TabControl:
            count = int(c->items.size());
            break;
        case ControlKind::ListView:
            count = int(c->rows.size());
            break;
        default:
            return refuse("selectItem", id, "not a combo box, list view or tab control");
    }
    if (index < 0 || index >= count) return refuse("selectItem", id, "no such item");
    if (c->tmpl.kind == ControlKind::ListView)
        c->selectedRow = index;
    else
        c->current = index;
    focus_ = id;
    Event e;
    e.kind = EventKind::SelChanged;
    e.id = id;
    e.value = index;
    raise(e);
    return true;
}

// selectTreeItem raises SelChanged only when the selection actually changes.
bool HeadlessDialog::selectTree(int id, TreeItem item) {
    Control* c = find(id);
    if (!canUse("selectTree", id, c)) return false;
    if (c->tmpl.kind != ControlKind::TreeView) return refuse("selectTree", id, "not a tree view");
    if (!c->tree.count(item)) return refuse("selectTree", id, "no such item");
    focus_ = id;
    selectTreeItem(id, item);
    return true;
}

// rowOrItem is a row index for a list view and a tree item handle for a tree view. The focus is
// not moved.
bool HeadlessDialog::doubleClick(int id, int rowOrItem) {
    Control* c = find(id);
    if (!canUse("doubleClick", id, c)) return false;
    if (c->tmpl.kind == ControlKind::ListView) {
        if (rowOrItem < 0 || rowOrItem >= int(c->rows.size()))
            return refuse("doubleClick", id, "no such row");
        c->selectedRow = rowOrItem;
    } else if (c->tmpl.kind == ControlKind::TreeView) {
        if (!c->tree.count(rowOrItem)) return refuse("doubleClick", id, "no such item");
        // This can raise SelChanged before the DoubleClick event below.
        selectTreeItem(id, rowOrItem);
    } else {
        return refuse("doubleClick", id, "not a list or tree view");
    }
    Event e;
    e.kind = EventKind::DoubleClick;
    e.id = id;
    e.value = rowOrItem;
    raise(e);
    return true;
}

// Only tells the handler that the list is opening; the items are left unchanged, so a handler may
// fill them here.
bool HeadlessDialog::dropDown(int id) {
    Control* c = find(id);
    if (!canUse("dropDown", id, c)) return false;
    if (c->tmpl.kind != ControlKind::ComboBox) return refuse("dropDown", id, "not a combo box");
    Event e;
    e.kind = EventKind::DropDown;
    e.id = id;
    raise(e);
    return true;
}

// Works on a disabled rich edit, since only visibility and reachability are checked.
bool HeadlessDialog::richMenu(int id, int commandId) {
    Control* c = find(id);
    // When reachable fails, it prints its own refusal before this "not shown" one.
    if (!c || !c->shown || !reachable("richMenu", id)) return refuse("richMenu", id, "not shown");
    if (c->tmpl.kind != ControlKind::RichEdit) return refuse("richMenu", id, "not a rich edit");
    switch (commandId) {
        case RichMenuSelectAll:
            // Select all succeeds even with no text, but then nothing is selected, and Copy stays
            // greyed.
            c->allSelected = !c->runs.empty();
            return true;
        case RichMenuCopy:
            if (!c->allSelected) return refuse("richMenu", id, "nothing selected: copy greyed");
            backend_.setClipboard(text(id));
            return true;
        case RichMenuClear:
            c->runs.clear();
            c->richBreaks = 0;
            c->allSelected = false;
            return true;
        default:
            return refuse("richMenu", id, "no such menu item");
    }
}

// Returns true only when a handler consumed the event; the default Escape and Return actions still
// return false.
bool HeadlessDialog::key(bool down, int code) {
    if (!reachable("key", code)) return false;
    Event e;
    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    // The event names the focused control, which is -1 after leaveEdit.
    e.id = focus_;
    e.value = code;
    if (raiseChain(e)) return true;
    if (!down) return false;
    // Default keys act on the top-level dialog even when the key comes from a page.
    HeadlessDialog* top = topLevel();
    if (code == KeyEscape) {
        top->command(IdCancel);
    } else if (code == KeyReturn) {
        for (auto& [id, c] : top->controls_) {
            // The default button found first decides. If it is disabled or hidden, Return does
            // nothing and the OK fallback below is skipped.
            if (c.tmpl.kind == ControlKind::Button && (c.tmpl.style & StyleDefault)) {
                if (c.enabled && c.shown) top->command(id);
                return false;
            }
        }
        if (top->find(IdOk)) top->command(IdOk);
    }
    return false;
}

// Id -1 means the dialog's own background. x and y are passed on unchanged, and the event bubbles
// up the parent chain.
bool HeadlessDialog::rightClick(int x, int y, int id) {
    if (!reachable("rightClick", id)) return false;
    if (id != -1 && !find(id)) {
        refuse("rightClick", id, "no such control");
        return false;
    }
    Event e;
    e.kind = EventKind::RightButtonDown;
    e.id = id;
    e.x = x;
    e.y = y;
    return raiseChain(e);
}

// A handler that consumes Close keeps the dialog open. Otherwise Cancel goes through command,
// where a Cancel handler may also keep it open.
bool HeadlessDialog::closeBox() {
    if (parent_) return refuse("closeBox", -1, "a page has no close box");
    if (!reachable("closeBox", -1)) return false;
    Event e;
    e.kind = EventKind::Close;
    if (!raise(e)) command(IdCancel);
    // Reports whether the dialog ended up closed, not whether the event was handled.
    return closed_;
}

// Only the edit that holds the focus can lose it; afterwards no control is focused.
bool HeadlessDialog::leaveEdit(int id) {
    Control* c = find(id);
    if (!canUse("leaveEdit", id, c)) return false;
    if (c->tmpl.kind != ControlKind::Edit) return refuse("leaveEdit", id, "not an edit");
    if (focus_ != id) return refuse("leaveEdit", id, "the edit does not have the focus");
    focus_ = -1;
    Event e;
    e.kind = EventKind::FocusLost;
    e.id = id;
    raise(e);
    return true;
}

}  // namespace bx::ui
