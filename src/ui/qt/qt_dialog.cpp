/*
 * Implements the Dialog interface on Qt widgets. The constructor builds one widget per template
 * control, keyed by id, with negative-id labels getting their own keys, and stores each control's
 * pixel rectangle so relayout can stretch or move anchored controls when the window is resized.
 * User actions reach the program as Events through raise, which calls the one installed handler;
 * command adds the default closing on OK or Cancel for top-level dialogs. Setters run under a
 * Guard that raises guard_, and the change slots that check it return early, so code-driven
 * changes raise no EditChanged or SelChanged. Tree items are handed out as QTreeWidgetItem
 * addresses and checked against the control's own set before use.
 */
#include "ui/qt/qt_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextBlock>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>

#include "ui/file_filter.h"
#include "ui/line_ends.h"
#include "ui/message_tone.h"
#include "ui/qt/qt_widgets.h"
#include "ui/qt/toolbar_icons.h"

namespace bx::ui {

namespace {

// Converts by explicit length, so a view that is not null-terminated is read correctly and
// embedded null bytes are kept.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
// Back to UTF-8, the encoding q reads, so strings round-trip between the two.
std::string u(const QString& s) {
    return s.toStdString();
}

// Unpacks a 0xBBGGRR value with red in the low byte: 0x0000FF is pure red, 0xFF0000 pure blue.
QColor fromColorRef(uint32_t rgb) {
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// Counts nested "the code is changing this" sections.
struct Guard {
    // The count drops again on every exit path of the guarded scope, including early returns, so
    // slots that test guard_ are never left muted.
    explicit Guard(int& n) : n_(n) { ++n_; }
    ~Guard() { --n_; }
    int& n_;
};

}  // namespace

QtDialog::QtDialog(const DialogTemplate& tmpl, QWidget* parentWidget, QtDialog* parentDialog)
    : tmpl_(tmpl), parentDialog_(parentDialog) {
    // The bxDialog property lets the application event filter walk up from any widget to this
    // object.
    widget_ = new DialogWidget(parentWidget, tmpl.child);
    widget_->setProperty("bxDialog", QVariant::fromValue(static_cast<void*>(this)));
    // Font and base units must be known before build(), which converts every template rectangle
    // through units_.
    font_ = dialogFont(tmpl);
    widget_->setFont(font_);
    units_ = baseUnits(font_);
    build();
}

QtDialog::~QtDialog() {
    // The property is cleared first so that events arriving while the widget is torn down find no
    // dialog; the widget is deleted only if widget_ still holds it.
    if (widget_) {
        widget_->setProperty("bxDialog", QVariant());
        delete widget_.data();
    }
}

DialogWidget* QtDialog::widget() const {
    return widget_.data();
}
void* QtDialog::nativeHandle() {
    return widget_.data();
}

void QtDialog::build() {
    DialogWidget* w = widget_;
    w->setWindowTitle(q(tmpl_.caption));
    // baseSize_ is the reference size: relayout subtracts it from the current window size to find
    // how far anchored controls stretch or move.
    const QRect size = dialogUnitsToPixels(units_, 0, 0, tmpl_.cx, tmpl_.cy);
    baseSize_ = size.size();
    w->resize(baseSize_);
    // Pages (child templates) take no size limits from their template; a resizable top-level
    // window may grow but not shrink below the template size, any other is fixed.
    if (!tmpl_.child) {
        if (tmpl_.resizable)
            w->setMinimumSize(baseSize_);
        else
            w->setFixedSize(baseSize_);
    }
    int group = -1;
    bool inRun = false;
    QButtonGroup* buttonGroup = nullptr;
    // Every negative template id gets a fresh key counting down from -1000000, so several labels
    // with id -1 do not overwrite one another in controls_.
    int anonymous = -1000000;  // unaddressed labels get their own keys
    for (const ControlTemplate& t : tmpl_.controls) {
        const bool radio = t.kind == ControlKind::RadioButton;
        // A new exclusive QButtonGroup starts at the first radio button after any other control,
        // or at a radio marked StyleGroup. Example: radio, radio with StyleGroup, check box, radio
        // gives three groups.
        if (radio && (!inRun || (t.style & StyleGroup))) {
            ++group;
            buttonGroup = new QButtonGroup(w);
            buttonGroup->setExclusive(true);
        }
        inRun = radio;
        const int key = t.id >= 0 ? t.id : anonymous--;
        // order_ keeps template order for orderFocus, which builds the Tab chain from it.
        order_.push_back(key);
        Control& c = controls_[key];
        c.tmpl = t;
        c.base = dialogUnitsToPixels(units_, t.x, t.y, t.cx, t.cy);
        QWidget* made = makeControl(c);
        c.widget = made;
        // bxControl lets controlOf map a clicked inner widget back to this key.
        made->setProperty("bxControl", key);
        made->setGeometry(c.base);
        if (t.kind == ControlKind::ComboBox) {
            // The template's height includes the dropped list.
            int h = std::min(made->sizeHint().height(), c.base.height());
            // Example: a combo template 100 units high shrinks to its size hint, say 24 px, so the
            // stored base rectangle matches the visible box that relayout and fitCombo work with.
            c.base.setHeight(h);
            made->setGeometry(c.base);
        }
        if (radio) {
            // The group is kept so setChecked can uncheck the last checked radio of an exclusive
            // group.
            c.group = buttonGroup;
            buttonGroup->addButton(static_cast<QAbstractButton*>(made));
        }
        // The initial enabled and visible states come from the style bits; setEnabled and setShown
        // later change the widget directly.
        made->setEnabled(!(t.style & StyleDisabled));
        made->setVisible(!(t.style & StyleHidden));
        if (t.kind == ControlKind::GroupBox) made->lower();  // a frame behind its controls
    }
    // Resizing relays out the controls and a reject acts as Cancel. The close box first offers a
    // Close event; if no handler consumes it, Cancel runs. The callback returns true when the
    // handler consumed Close or the Cancel left the dialog open, false once command closed it.
    w->onResize = [this](QSize s) { relayout(s); };
    w->onReject = [this] { command(IdCancel); };
    w->onClose = [this] {
        Event e;
        e.kind = EventKind::Close;
        if (raise(e)) return true;
        command(IdCancel);
        return !closed_;
    };
}

QWidget* QtDialog::makeControl(Control& c) {
    DialogWidget* w = widget_;
    const ControlTemplate& t = c.tmpl;
    const int id = t.id;
    const QString text = q(t.text);
    switch (t.kind) {
        case ControlKind::Static: {
            auto* label = new QLabel(text, w);
            label->setWordWrap(true);
            Qt::Alignment h = (t.style & StyleCentre)  ? Qt::AlignHCenter
                              : (t.style & StyleRight) ? Qt::AlignRight
                                                       : Qt::AlignLeft;
            // The text keeps to the top of its rectangle however tall the template makes it.
            label->setAlignment(h | Qt::AlignTop);
            return label;
        }
        case ControlKind::Edit: {
            // A multi-line edit holds "\n" line ends internally; text() converts them back to
            // "\r\n".
            if (t.style & StyleMultiline) {
                auto* edit = new QPlainTextEdit(w);
                edit->setPlainText(q(lfLineEnds(t.text)));
                edit->setReadOnly(t.style & StyleReadOnly);
                edit->setVerticalScrollBarPolicy((t.style & StyleVScroll) ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAsNeeded);
                // QPlainTextEdit has no length limit, so the slot applies t.limit after the
                // change: it truncates under a Guard, whose nested textChanged returns early, and
                // puts the caret at the end. Example: with limit 5, typing into "abcde" leaves
                // "abcde". EditChanged is then raised for the user's edit. t is a copy, so the
                // limit is the one from build time.
                QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, id, edit, t] {
                    if (guard_) return;
                    if (t.limit > 0 && edit->toPlainText().size() > t.limit) {
                        Guard g(guard_);
                        QTextCursor cursor = edit->textCursor();
                        edit->setPlainText(edit->toPlainText().left(t.limit));
                        cursor.movePosition(QTextCursor::End);
                        edit->setTextCursor(cursor);
                    }
                    Event e;
                    e.kind = EventKind::EditChanged;
                    e.id = id;
                    raise(e);
                });
                return edit;
            }
            // QLineEdit applies the limit itself; StyleNumber accepts only ASCII digits, including
            // an empty field.
            auto* edit = new QLineEdit(text, w);
            if (t.limit > 0) edit->setMaxLength(t.limit);
            edit->setReadOnly(t.style & StyleReadOnly);
            if (t.style & StyleNumber)
                edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[0-9]*")), edit));
            // textEdited fires only for user edits, and guard_ mutes anything arriving during a
            // guarded setter.
            QObject::connect(edit, &QLineEdit::textEdited, edit, [this, id] {
                if (guard_) return;
                Event e;
                e.kind = EventKind::EditChanged;
                e.id = id;
                raise(e);
            });
            // Raised on every focus loss, whether or not the text changed; in this switch only
            // single-line edits get it.
            new FocusOutWatch(edit, [this, id] {
                Event e;
                e.kind = EventKind::FocusLost;
                e.id = id;
                raise(e);
            });
            return edit;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(text, w);
            // Auto-default is off so focus never turns a button into the default; only
            // StyleDefault marks one, and defaultButton looks for that style.
            button->setAutoDefault(false);
            button->setDefault(t.style & StyleDefault);
            // A click raises Command; for IdOk or IdCancel on a top-level dialog, command closes
            // the dialog unless the handler consumed the event.
            QObject::connect(button, &QPushButton::clicked, button, [this, id] { command(id); });
            return button;
        }
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: {
            QAbstractButton* button = t.kind == ControlKind::CheckBox
                                          ? static_cast<QAbstractButton*>(new QCheckBox(text, w))
                                          : new QRadioButton(text, w);
            // clicked arrives after Qt has toggled the button, so a handler reading isChecked sees
            // the new state.
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [this, id] { command(id); });
            return button;
        }
        case ControlKind::GroupBox:
            return new QGroupBox(text, w);
        case ControlKind::ComboBox: {
            auto* combo = new ComboBoxWidget(w);
            // c.base still holds the template's full height, dropped list included, here. Example:
            // 120 px with 15 px units gives 8 visible rows; never fewer than 3.
            combo->setMaxVisibleItems(std::max(3, c.base.height() / std::max(1, units_.y)));
            combo->onDropDown = [this, id] {
                Event e;
                e.kind = EventKind::DropDown;
                e.id = id;
                raise(e);
            };
            // activated comes only from the user, so a setCurrentIndex from code raises no
            // SelChanged.
            QObject::connect(combo, &QComboBox::activated, combo, [this, id](int index) {
                Event e;
                e.kind = EventKind::SelChanged;
                e.id = id;
                e.value = index;
                raise(e);
            });
            return combo;
        }
        case ControlKind::ListView: {
            // A list view is a flat QTreeWidget: top-level items are rows and nothing expands.
            auto* list = new QTreeWidget(w);
            list->setRootIsDecorated(false);
            list->setItemsExpandable(false);
            list->setUniformRowHeights(true);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setSelectionBehavior(QAbstractItemView::SelectRows);
            list->setAllColumnsShowFocus(t.style & StyleFullRowSelect);
            list->header()->setStretchLastSection(false);
            list->header()->setSectionsMovable(false);
            if (t.style & StyleGridLines) list->setItemDelegate(new GridLineDelegate(list));
            keepSelectionColours(list);
            // The row with the focus frame is the selected row: a row that
            // looks chosen is the one OK takes.
            QObject::connect(list, &QTreeWidget::currentItemChanged, list,
                             [list](QTreeWidgetItem* now) {
                                 if (now && !now->isSelected()) now->setSelected(true);
                             });
            // SelChanged carries the lowest selected row index, or -1 when nothing is selected;
            // guarded changes from code raise nothing.
            QObject::connect(list, &QTreeWidget::itemSelectionChanged, list, [this, id, list] {
                if (guard_) return;
                Event e;
                e.kind = EventKind::SelChanged;
                e.id = id;
                e.value = selectedRow(id);
                (void)list;
                raise(e);
            });
            QObject::connect(list, &QTreeWidget::itemDoubleClicked, list,
                             [this, id, list](QTreeWidgetItem* item) {
                                 Event e;
                                 e.kind = EventKind::DoubleClick;
                                 e.id = id;
                                 // The value is the row index of the double-clicked item.
                                 e.value = list->indexOfTopLevelItem(item);
                                 raise(e);
                             });
            return list;
        }
        case ControlKind::TreeView: {
            auto* tree = new QTreeWidget(w);
            tree->setHeaderHidden(true);
            tree->setSelectionMode(QAbstractItemView::SingleSelection);
            keepSelectionColours(tree);
            // Long names scroll sideways instead of being cut by the scroll bar.
            tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
            tree->header()->setStretchLastSection(false);
            tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            // Unlike the list view, this follows the current item rather than the selection, and
            // the value is built from the item's handle.
            QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                             [this, id](QTreeWidgetItem* now) {
                                 if (guard_) return;
                                 Event e;
                                 e.kind = EventKind::SelChanged;
                                 e.id = id;
                                 e.value = int(reinterpret_cast<TreeItem>(now));
                                 raise(e);
                             });
            QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree,
                             [this, id](QTreeWidgetItem* item) {
                                 Event e;
                                 e.kind = EventKind::DoubleClick;
                                 e.id = id;
                                 e.value = int(reinterpret_cast<TreeItem>(item));
                                 raise(e);
                             });
            return tree;
        }
        case ControlKind::TabControl: {
            // Tabs carry titles only; pages are child dialogs that createChild places under this
            // control.
            auto* tabs = new TabFrame(w);
            QObject::connect(tabs->bar(), &QTabBar::currentChanged, tabs, [this, id](int index) {
                if (guard_) return;
                Event e;
                e.kind = EventKind::SelChanged;
                e.id = id;
                e.value = index;
                raise(e);
            });
            return tabs;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(w);
            // Starts at 0 of the range 0..100 with the percentage shown centred.
            bar->setTextVisible(true);
            bar->setFormat(QStringLiteral("%p%"));
            bar->setAlignment(Qt::AlignCenter);
            bar->setRange(0, 100);
            bar->setValue(0);
            return bar;
        }
        case ControlKind::RichEdit: {
            auto* rich = new RichEditWidget(w);
            rich->setReadOnly(t.style & StyleReadOnly);
            // The style flag is passed on and acted on inside RichEditWidget.
            rich->dropAsciiKeys = t.style & StyleDropAsciiKeys;
            rich->setVerticalScrollBarPolicy((t.style & StyleVScroll) ? Qt::ScrollBarAlwaysOn
                                                                      : Qt::ScrollBarAsNeeded);
            // Template text goes in as plain "\n" text without formatting.
            if (!t.text.empty()) rich->setPlainText(q(lfLineEnds(t.text)));
            return rich;
        }
        case ControlKind::Toolbar: {
            auto* bar = new QToolBar(w);
            bar->setMovable(false);
            bar->setFloatable(false);
            bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
            // The icon side is the bar height less 10 px, held to 16..48: a 30 px bar gets 20 px
            // icons, a 12 px bar 16 px.
            const int side = std::clamp(c.base.height() - 10, 16, 48);
            bar->setIconSize(QSize(side, side));
            return bar;
        }
    }
    // A kind the switch does not handle still gets an empty widget, so its id stays addressable.
    return new QWidget(w);
}

// --- lookup ---

QtDialog::Control* QtDialog::find(int id) {
    auto it = controls_.find(id);
    // A control whose widget pointer is null counts as absent, so every accessor going through
    // find does nothing for it.
    return it == controls_.end() || !it->second.widget ? nullptr : &it->second;
}

const QtDialog::Control* QtDialog::find(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() || !it->second.widget ? nullptr : &it->second;
}

template <typename W>
W* QtDialog::as(int id) const {
    // Null both for a missing control and for one of another widget type, so typed accessors
    // quietly ignore a wrong id.
    const Control* c = find(id);
    return c ? qobject_cast<W*>(c->widget.data()) : nullptr;
}

QWidget* QtDialog::controlWidget(int id) const {
    const Control* c = find(id);
    return c ? c->widget.data() : nullptr;
}

int QtDialog::controlOf(const QWidget* w) const {
    // Climbs from the widget to the ancestor that is a direct child of this dialog's widget, so
    // inner parts such as a combo's line edit or a list's viewport map to their control. Widgets
    // inside a page climb past the page to the control holding it. Negative keys (unaddressed
    // labels) and widgets outside the dialog give -1.
    for (; w && w != widget_; w = w->parentWidget()) {
        QVariant v = w->property("bxControl");
        if (v.isValid() && w->parentWidget() == widget_) {
            int key = v.toInt();
            return key >= 0 ? key : -1;
        }
    }
    return -1;
}

// --- events ---

bool QtDialog::raise(const Event& e) {
    // Returns whether the handler consumed the event; with no handler nothing is consumed.
    if (!handler_) return false;
    EventHandler h = handler_;  // the handler may replace itself
    return h(e);
}

void QtDialog::command(int id) {
    Event e;
    e.kind = EventKind::Command;
    e.id = id;
    // An unconsumed OK or Cancel closes a top-level dialog with that id as its result; pages never
    // close themselves, and a dialog already closed is not closed again.
    if (!raise(e) && !tmpl_.child && (id == IdOk || id == IdCancel) && !closed_) close(id);
}

void QtDialog::defaultButton() {
    // Only the first button found with StyleDefault decides: if it is disabled or hidden, Return
    // does nothing. OK is pressed only when no button carries that style and an OK control exists.
    for (auto& [id, c] : controls_) {
        if (c.tmpl.kind == ControlKind::Button && (c.tmpl.style & StyleDefault)) {
            if (c.widget && c.widget->isEnabled() && !c.widget->isHidden()) command(id);
            return;
        }
    }
    if (find(IdOk)) command(IdOk);
}

void QtDialog::relayout(QSize size) {
    // Pages follow their host and are never relaid out here.
    if (tmpl_.child) return;
    const int dx = size.width() - baseSize_.width();
    const int dy = size.height() - baseSize_.height();
    for (auto& [id, c] : controls_) {
        if (!c.widget) continue;
        // Each pass starts from the base rectangle, so repeated resizes do not add up. Example:
        // the window grows 40 px wider; a 100 px AnchorRight control becomes 140 px and a
        // MoveRight control shifts 40 px right. On shrinking, anchored sizes stop at 8 px.
        QRect r = c.base;
        const uint32_t s = c.tmpl.style;
        if (s & StyleAnchorRight) r.setWidth(std::max(8, r.width() + dx));
        if (s & StyleAnchorBottom) r.setHeight(std::max(8, r.height() + dy));
        if (s & StyleMoveRight) r.moveLeft(r.left() + dx);
        if (s & StyleMoveDown) r.moveTop(r.top() + dy);
        c.widget->setGeometry(r);
    }
}

// --- the window ---

void QtDialog::setCaption(std::string_view text) {
    if (widget_) widget_->setWindowTitle(q(text));
}

std::string QtDialog::caption() const {
    return widget_ ? u(widget_->windowTitle()) : std::string();
}

void QtDialog::setVisible(bool on) {
    if (!widget_) return;
    // Showing again clears closed_, so a dialog reused after close reports itself open.
    if (on) closed_ = false;
    widget_->setVisible(on);
}

bool QtDialog::isVisible() const {
    // isHidden reflects only the widget's own flag, so a dialog counts as visible even while an
    // ancestor hides it.
    return widget_ && !widget_->isHidden();
}

void QtDialog::place(int x, int y, int cx, int cy) {
    // Takes dialog units, unlike placePixels, which takes pixels.
    if (widget_) widget_->setGeometry(dialogUnitsToPixels(units_, x, y, cx, cy));
}

void QtDialog::placeControl(int id, int x, int y, int cx, int cy) {
    auto it = controls_.find(id);
    if (it == controls_.end() || !it->second.widget) return;
    Control& c = it->second;
    // The template copy and base rectangle are both updated so later relayouts keep the new place;
    // a top-level dialog reapplies its current resize offsets, a page just sets the base
    // rectangle.
    c.tmpl.x = x;
    c.tmpl.y = y;
    c.tmpl.cx = cx;
    c.tmpl.cy = cy;
    c.base = dialogUnitsToPixels(units_, x, y, cx, cy);
    if (widget_ && !tmpl_.child)
        relayout(widget_->size());
    else
        c.widget->setGeometry(c.base);
}

void QtDialog::placePixels(const Rect& r) {
    if (widget_) widget_->setGeometry(r.x, r.y, r.cx, r.cy);
}

Rect QtDialog::clientRect(int id) const {
    // -1 means the dialog itself; the origin is always 0,0, and an unknown id gives an empty
    // rectangle.
    const QWidget* w = id == -1 ? widget_.data() : controlWidget(id);
    if (!w) return {};
    return {0, 0, w->width(), w->height()};
}

void QtDialog::close(int result) {
    // closed_ and result_ are set even without a widget, so runModal can read the result when init
    // closed the dialog before exec.
    closed_ = true;
    result_ = result;
    if (!widget_) return;
    // In a modal run, done() ends exec with the result; otherwise the window is only hidden.
    if (modalRun_)
        widget_->done(result);
    else
        widget_->hide();
}

void QtDialog::bringToFront() {
    if (!widget_) return;
    // A minimised window is restored first, then shown, raised and activated.
    if (widget_->isMinimized()) widget_->showNormal();
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
}

// --- any control ---

std::string QtDialog::text(int id) const {
    // Multi-line edits report "\r\n" line ends, a group box its title, a combo box its current
    // item; lists, trees, bars and unknown ids give an empty string.
    const Control* c = find(id);
    if (!c) return {};
    QWidget* w = c->widget;
    if (auto* e = qobject_cast<QLineEdit*>(w)) return u(e->text());
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return crlfLineEnds(u(e->toPlainText()));
    if (auto* e = qobject_cast<QTextEdit*>(w)) return crlfLineEnds(u(e->toPlainText()));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return u(b->text());
    if (auto* l = qobject_cast<QLabel*>(w)) return u(l->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) return u(g->title());
    if (auto* cb = qobject_cast<QComboBox*>(w)) return u(cb->currentText());
    return {};
}

bool QtDialog::isTextEmpty(int id) const {
    // A rich edit asks its document directly; other controls fall back to text().
    const Control* c = find(id);
    if (auto* e = c ? qobject_cast<QTextEdit*>(c->widget.data()) : nullptr)
        return e->document()->isEmpty();
    return text(id).empty();
}

void QtDialog::setText(int id, std::string_view text) {
    Control* c = find(id);
    if (!c) return;
    // Runs under a Guard, so no EditChanged is raised. A multi-line edit gets "\n" line ends and
    // the template limit, as typing would: limit 3 with "abcdef" stores "abc". A rich edit first
    // loses all its formatted runs. Kinds not listed are left unchanged.
    Guard g(guard_);
    QWidget* w = c->widget;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(q(text));
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        QString t = q(lfLineEnds(text));
        if (c->tmpl.limit > 0) t = t.left(c->tmpl.limit);
        pe->setPlainText(t);
    } else if (auto* rich = dynamic_cast<RichEditWidget*>(w)) {
        rich->clearAll();
        rich->setPlainText(q(lfLineEnds(text)));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(q(text));
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(q(text));
    } else if (auto* gb = qobject_cast<QGroupBox*>(w)) {
        gb->setTitle(q(text));
    }
}

bool QtDialog::isChecked(int id) const {
    // Any check box, radio button or push button answers; other kinds read as unchecked.
    auto* b = as<QAbstractButton>(id);
    return b && b->isChecked();
}

void QtDialog::setChecked(int id, bool on) {
    Control* c = find(id);
    auto* b = as<QAbstractButton>(id);
    if (!c || !b) return;
    Guard g(guard_);
    // Runs under a Guard. Only a radio that belongs to a group needs the exclusivity lifted to
    // uncheck.
    if (c->group && !on) {
        // An exclusive group refuses to uncheck its last button; Windows allows it.
        c->group->setExclusive(false);
        b->setChecked(false);
        c->group->setExclusive(true);
    } else {
        b->setChecked(on);
    }
}

bool QtDialog::isEnabled(int id) const {
    const Control* c = find(id);
    // Qt's isEnabled is also false while an ancestor is disabled, such as a disabled page.
    return c && c->widget->isEnabled();
}

void QtDialog::setEnabled(int id, bool on) {
    if (Control* c = find(id)) c->widget->setEnabled(on);
}

bool QtDialog::isShown(int id) const {
    // isHidden reflects only the control's own flag, so a control on a hidden page still counts as
    // shown.
    const Control* c = find(id);
    return c && !c->widget->isHidden();
}

void QtDialog::setShown(int id, bool on) {
    if (Control* c = find(id)) c->widget->setVisible(on);
}

void QtDialog::setFocus(int id) {
    // -1 focuses the dialog window itself.
    if (id == -1) {
        if (widget_) widget_->setFocus();
    } else if (Control* c = find(id)) {
        c->widget->setFocus();
    }
}

void QtDialog::setTextColour(int id, uint32_t rgb) {
    Control* c = find(id);
    if (!c) return;
    // All three palette roles used by labels, edits and buttons are set, so one call colours text
    // in any kind.
    QPalette p = c->widget->palette();
    p.setColor(QPalette::WindowText, fromColorRef(rgb));
    p.setColor(QPalette::Text, fromColorRef(rgb));
    p.setColor(QPalette::ButtonText, fromColorRef(rgb));
    c->widget->setPalette(p);
}

// --- combo box ---

void QtDialog::clearItems(int id) {
    // Under a Guard; only combo boxes are cleared here, tab controls are left alone.
    Guard g(guard_);
    if (auto* cb = as<QComboBox>(id)) cb->clear();
}

void QtDialog::addItem(int id, std::string_view text) {
    Guard g(guard_);
    if (auto* cb = as<QComboBox>(id)) {
        // Windows leaves a new list without selection; Qt selects the first item.
        const int current = cb->currentIndex();
        cb->addItem(q(text));
        cb->setCurrentIndex(current);
        // The list, and where room allows the closed box, are then widened for the new text. For a
        // tab control the item becomes a tab instead.
        fitCombo(*find(id), q(text));
    } else if (find(id) && find(id)->tmpl.kind == ControlKind::TabControl) {
        addTab(id, text);
    }
}

int QtDialog::itemCount(int id) const {
    // Counts combo items or tabs; any other kind has no items.
    if (auto* cb = as<QComboBox>(id)) return cb->count();
    if (const Control* c = find(id); c && c->tmpl.kind == ControlKind::TabControl)
        return static_cast<TabFrame*>(c->widget.data())->bar()->count();
    return 0;
}

std::string QtDialog::itemText(int id, int index) const {
    // An index outside the items gives an empty string.
    if (auto* cb = as<QComboBox>(id))
        return index >= 0 && index < cb->count() ? u(cb->itemText(index)) : "";
    if (const Control* c = find(id); c && c->tmpl.kind == ControlKind::TabControl)
        return u(static_cast<TabFrame*>(c->widget.data())->bar()->tabText(index));
    return {};
}

int QtDialog::currentIndex(int id) const {
    // Any id that is not a combo falls through to the tab control, which gives -1 for other kinds.
    if (auto* cb = as<QComboBox>(id)) return cb->currentIndex();
    return currentTab(id);
}

void QtDialog::setCurrentIndex(int id, int index) {
    Guard g(guard_);
    // An out-of-range index clears the selection: index 5 of 3 items leaves the box blank.
    if (auto* cb = as<QComboBox>(id))
        cb->setCurrentIndex(index >= 0 && index < cb->count() ? index : -1);
    else
        setCurrentTab(id, index);
}

// --- list view ---

void QtDialog::setColumns(int id, const std::vector<ListColumn>& columns) {
    // The column count follows the vector; each width is passed on as pixels.
    auto* list = as<QTreeWidget>(id);
    if (!list) return;
    QStringList titles;
    for (const ListColumn& col : columns) titles << q(col.title);
    list->setColumnCount(int(columns.size()));
    list->setHeaderLabels(titles);
    for (size_t i = 0; i < columns.size(); ++i) list->setColumnWidth(int(i), columns[i].width);
}

int QtDialog::addRow(int id, const std::vector<std::string>& cells) {
    auto* list = as<QTreeWidget>(id);
    if (!list) return -1;
    // Returns the new row's index, which is always the last one; -1 when id is not a list.
    Guard g(guard_);
    auto* item = new QTreeWidgetItem(list);
    for (size_t i = 0; i < cells.size(); ++i) item->setText(int(i), q(cells[i]));
    return list->topLevelItemCount() - 1;
}

void QtDialog::clearRows(int id) {
    // Under a Guard, so clearing a list with a selected row raises no SelChanged.
    Guard g(guard_);
    if (auto* list = as<QTreeWidget>(id)) list->clear();
}

int QtDialog::rowCount(int id) const {
    auto* list = as<QTreeWidget>(id);
    return list ? list->topLevelItemCount() : 0;
}

std::string QtDialog::cell(int id, int row, int column) const {
    auto* list = as<QTreeWidget>(id);
    // An out-of-range row gives an empty string.
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    return item ? u(item->text(column)) : std::string();
}

void QtDialog::setCell(int id, int row, int column, std::string_view text) {
    auto* list = as<QTreeWidget>(id);
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (item && column >= 0) item->setText(column, q(text));
}

int QtDialog::selectedRow(int id) const {
    auto* list = as<QTreeWidget>(id);
    if (!list) return -1;
    // Single selection leaves at most one selected item; the loop still settles on the lowest row
    // index.
    int best = -1;
    for (QTreeWidgetItem* item : list->selectedItems()) {
        int row = list->indexOfTopLevelItem(item);
        if (row >= 0 && (best < 0 || row < best)) best = row;
    }
    return best;
}

void QtDialog::selectRow(int id, int row) {
    auto* list = as<QTreeWidget>(id);
    if (!list) return;
    // Under a Guard, so no SelChanged. The row also becomes current (the focus frame) and is
    // scrolled into view; -1 or any out-of-range row clears both.
    Guard g(guard_);
    list->clearSelection();
    if (QTreeWidgetItem* item = list->topLevelItem(row)) {
        item->setSelected(true);
        list->setCurrentItem(item);
        list->scrollToItem(item);
    } else {
        // No focus frame left on a row that is not chosen.
        list->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
    }
}

// --- tree view ---

QTreeWidgetItem* QtDialog::treeItem(const Control& c, TreeItem item) const {
    // The handle is only compared against this control's own set and never dereferenced before the
    // check, so a stale, foreign or 0 handle gives null.
    auto* p = reinterpret_cast<QTreeWidgetItem*>(item);
    return c.items.count(p) ? p : nullptr;
}

TreeItem QtDialog::addTreeItem(int id, TreeItem parent, std::string_view text, intptr_t data) {
    // parent 0 adds a root; an unknown parent handle adds nothing and returns 0. data is kept in
    // UserRole as a qlonglong, and the new item's address becomes its handle.
    Control* c = find(id);
    auto* tree = as<QTreeWidget>(id);
    if (!c || !tree || c->tmpl.kind != ControlKind::TreeView) return 0;
    QTreeWidgetItem* p = nullptr;
    if (parent && !(p = treeItem(*c, parent))) return 0;
    Guard g(guard_);
    auto* item = p ? new QTreeWidgetItem(p) : new QTreeWidgetItem(tree);
    item->setText(0, q(text));
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(data));
    c->items.insert(item);
    return reinterpret_cast<TreeItem>(item);
}

void QtDialog::clearTree(int id) {
    // Emptying the set together with the tree makes every handle given out so far invalid.
    Control* c = find(id);
    auto* tree = as<QTreeWidget>(id);
    if (!c || !tree) return;
    Guard g(guard_);
    tree->clear();
    c->items.clear();
}

TreeItem QtDialog::selectedTreeItem(int id) const {
    // The current item, which drives SelChanged for trees; 0 when none.
    auto* tree = as<QTreeWidget>(id);
    return tree ? reinterpret_cast<TreeItem>(tree->currentItem()) : 0;
}

void QtDialog::selectTreeItem(int id, TreeItem item) {
    Control* c = find(id);
    auto* tree = as<QTreeWidget>(id);
    if (!c || !tree) return;
    // 0 clears the current item; a handle not made by this tree is ignored.
    QTreeWidgetItem* p = item ? treeItem(*c, item) : nullptr;
    if (item && !p) return;
    // Raises SelChanged through currentItemChanged, as a click would.
    tree->setCurrentItem(p);
    if (p) tree->scrollToItem(p);
}

intptr_t QtDialog::treeItemData(int id, TreeItem item) const {
    const Control* c = find(id);
    // 0 for an unknown handle, the same as data stored as 0.
    QTreeWidgetItem* p = c ? treeItem(*c, item) : nullptr;
    return p ? intptr_t(p->data(0, Qt::UserRole).toLongLong()) : 0;
}

std::string QtDialog::treeItemText(int id, TreeItem item) const {
    const Control* c = find(id);
    QTreeWidgetItem* p = c ? treeItem(*c, item) : nullptr;
    return p ? u(p->text(0)) : std::string();
}

std::vector<TreeItem> QtDialog::treeChildren(int id, TreeItem parent) const {
    // parent 0 lists the roots in order; an unknown handle gives an empty list.
    const Control* c = find(id);
    auto* tree = as<QTreeWidget>(id);
    std::vector<TreeItem> out;
    if (!c || !tree) return out;
    if (!parent) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            out.push_back(reinterpret_cast<TreeItem>(tree->topLevelItem(i)));
    } else if (QTreeWidgetItem* p = treeItem(*c, parent)) {
        for (int i = 0; i < p->childCount(); ++i)
            out.push_back(reinterpret_cast<TreeItem>(p->child(i)));
    }
    return out;
}

void QtDialog::expandTreeItem(int id, TreeItem item) {
    const Control* c = find(id);
    // Expanding only: nothing here collapses an item.
    if (QTreeWidgetItem* p = c ? treeItem(*c, item) : nullptr) p->setExpanded(true);
}

// --- tab control ---

void QtDialog::addTab(int id, std::string_view text) {
    // Under a Guard: the first tab added becomes current, and that currentChanged raises no
    // SelChanged.
    const Control* c = find(id);
    if (!c || c->tmpl.kind != ControlKind::TabControl) return;
    Guard g(guard_);
    static_cast<TabFrame*>(c->widget.data())->bar()->addTab(q(text));
}

int QtDialog::currentTab(int id) const {
    const Control* c = find(id);
    // -1 for another kind of control, and also when the bar has no tabs.
    if (!c || c->tmpl.kind != ControlKind::TabControl) return -1;
    return static_cast<TabFrame*>(c->widget.data())->bar()->currentIndex();
}

void QtDialog::setCurrentTab(int id, int index) {
    const Control* c = find(id);
    if (!c || c->tmpl.kind != ControlKind::TabControl) return;
    Guard g(guard_);
    static_cast<TabFrame*>(c->widget.data())->bar()->setCurrentIndex(index);
}

// --- progress bar ---

void QtDialog::setRange(int id, int low, int high) {
    // A high below low collapses to the single value low: setRange(10, 5) gives 10..10.
    if (auto* bar = as<QProgressBar>(id)) bar->setRange(low, std::max(low, high));
}

void QtDialog::setPosition(int id, int position) {
    // Clamped to the range: position 150 in 0..100 shows 100.
    if (auto* bar = as<QProgressBar>(id))
        bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

int QtDialog::position(int id) const {
    auto* bar = as<QProgressBar>(id);
    // A progress bar can hold minimum - 1 after a range change resets it; that case is reported as
    // the minimum.
    return bar ? std::max(bar->value(), bar->minimum()) : 0;
}

// --- rich edit ---

void QtDialog::appendRich(int id, std::string_view text, std::optional<uint32_t> colour,
                          bool bold) {
    const Control* c = find(id);
    auto* rich = c ? dynamic_cast<RichEditWidget*>(c->widget.data()) : nullptr;
    // Empty text, or an id that is not a rich edit, does nothing.
    if (!rich || text.empty()) return;
    // Text goes in at the end with its own format, so earlier runs keep theirs; without a colour
    // the default foreground is used, and the weight is set both ways.
    QTextCursor cursor(rich->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    if (colour) format.setForeground(fromColorRef(*colour));
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    cursor.insertText(q(lfLineEnds(text)), format);
    // The caret and the scroll bar both go to the end so the newest text is in view.
    rich->setTextCursor(cursor);
    rich->verticalScrollBar()->setValue(rich->verticalScrollBar()->maximum());
}

void QtDialog::clearRich(int id) {
    const Control* c = find(id);
    if (auto* rich = c ? dynamic_cast<RichEditWidget*>(c->widget.data()) : nullptr)
        rich->clearAll();
}

void QtDialog::trimRichLines(int id, int maxLines) {
    const Control* c = find(id);
    auto* rich = c ? dynamic_cast<RichEditWidget*>(c->widget.data()) : nullptr;
    // Keeps the last maxLines blocks: with 120 blocks and maxLines 100, everything from block 0 to
    // the start of block 20 is removed in one edit. maxLines below 1 does nothing.
    if (!rich || maxLines < 1) return;
    QTextDocument* doc = rich->document();
    const int drop = doc->blockCount() - maxLines;
    if (drop <= 0) return;
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::Start);
    cursor.setPosition(doc->findBlockByNumber(drop).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// --- toolbar ---

QtDialog::Tool* QtDialog::findTool(int id, int commandId) {
    // The non-const overload reuses the const search.
    return const_cast<Tool*>(std::as_const(*this).findTool(id, commandId));
}

const QtDialog::Tool* QtDialog::findTool(int id, int commandId) const {
    const Control* c = find(id);
    // Command 0 marks a separator and never names a tool.
    if (!c || commandId == 0) return nullptr;
    for (const Tool& t : c->tools)
        if (t.command == commandId) return &t;
    return nullptr;
}

void QtDialog::setToolImages(int id, const std::vector<std::string>& iconNames) {
    Control* c = find(id);
    if (!c || c->tmpl.kind != ControlKind::Toolbar) return;
    // The image list is replaced and icons are reapplied to existing buttons by index; a button
    // whose index is now out of range keeps its old icon.
    c->images.clear();
    for (const std::string& name : iconNames) c->images.push_back(toolbarIcon(name));
    for (Tool& t : c->tools)
        if (t.action && t.image >= 0 && t.image < int(c->images.size()))
            t.action->setIcon(c->images[size_t(t.image)]);
}

void QtDialog::setToolButtons(int id, const std::vector<ToolButton>& buttons) {
    Control* c = find(id);
    auto* bar = as<QToolBar>(id);
    if (!c || !bar) return;
    // The bar is rebuilt from scratch: command 0 adds a separator with no Tool entry, and the tip
    // also serves as the action's text.
    bar->clear();
    c->tools.clear();
    for (const ToolButton& b : buttons) {
        if (b.command == 0) {
            bar->addSeparator();
            continue;
        }
        Tool t;
        t.command = b.command;
        t.image = b.image;
        const QIcon icon =
            b.image >= 0 && b.image < int(c->images.size()) ? c->images[size_t(b.image)] : QIcon();
        t.action = bar->addAction(icon, q(b.tip));
        t.action->setToolTip(q(b.tip));
        const int commandId = b.command;
        // Each action raises Command with its command id, with the same default closing as a
        // button.
        QObject::connect(t.action, &QAction::triggered, bar,
                         [this, commandId] { command(commandId); });
        c->tools.push_back(t);
    }
}

void QtDialog::setToolState(int id, int commandId, ToolState state) {
    Tool* t = findTool(id, commandId);
    if (!t) return;
    t->state = state;
    // Hidden hides the action; any state other than Enabled greys it.
    t->action->setVisible(state != ToolState::Hidden);
    t->action->setEnabled(state == ToolState::Enabled);
}

ToolState QtDialog::toolState(int id, int commandId) const {
    const Tool* t = findTool(id, commandId);
    // An unknown command reads as Hidden.
    return t ? t->state : ToolState::Hidden;
}

void QtDialog::setToolImage(int id, int commandId, int image) {
    Control* c = find(id);
    Tool* t = findTool(id, commandId);
    if (!c || !t) return;
    // An out-of-range image shows no icon but is remembered, so toolImage still returns it.
    t->image = image;
    t->action->setIcon(image >= 0 && image < int(c->images.size()) ? c->images[size_t(image)]
                                                                   : QIcon());
}

int QtDialog::toolImage(int id, int commandId) const {
    const Tool* t = findTool(id, commandId);
    return t ? t->image : -1;
}

void QtDialog::setToolTip(int id, int commandId, std::string_view tip) {
    if (Tool* t = findTool(id, commandId)) {
        // The tip also becomes the action's text, as in setToolButtons.
        t->action->setToolTip(q(tip));
        t->action->setText(q(tip));
    }
}

std::string QtDialog::toolTip(int id, int commandId) const {
    const Tool* t = findTool(id, commandId);
    // An unknown command gives an empty string.
    return t ? u(t->action->toolTip()) : std::string();
}

// --- modal helpers ---

QString QtDialog::defaultCaption() const {
    // A box with no caption of its own takes the title of the outermost window, since a page is
    // not a window and has no visible title.
    const QtDialog* top = this;
    while (top->parentDialog_) top = top->parentDialog_;
    return top->widget_ ? top->widget_->windowTitle() : QString();
}

namespace {

// A message box wide enough for its whole title: the window manager cuts a
// title that does not fit the box the text alone would make.
void fitTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // The spacer fills a new bottom row across all columns and so raises the layout's minimum
    // width; a layout that is not a grid is left alone.
    if (!grid) return;
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    // Room for the frame's icon and its buttons beside the text.
    const int width = fm.horizontalAdvance(box.windowTitle()) + 140;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QMessageBox::Icon iconFor(std::string_view text) {
    // Only one-button boxes take their icon from the text; the two-button kinds always show
    // Question.
    switch (messageTone(text)) {
        case MessageTone::Error:
            return QMessageBox::Critical;
        case MessageTone::Warning:
            return QMessageBox::Warning;
        case MessageTone::Information:
            break;
    }
    return QMessageBox::Information;
}

}  // namespace

int QtDialog::messageBox(std::string_view text, std::string_view caption, MessageBoxKind kind) {
    // The box is modal over this dialog and uses the dialog font.
    QMessageBox box(widget_);
    box.setWindowTitle(caption.empty() ? defaultCaption() : q(caption));
    box.setText(q(text));
    box.setFont(font_);
    // Return gives the default answer, Escape the cancelling (or only) one.
    switch (kind) {
        // Escape and the close box go to the only button, so this kind always returns IdOk.
        case MessageBoxKind::Ok: {
            box.setIcon(iconFor(text));
            QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
            box.setDefaultButton(ok);
            box.setEscapeButton(ok);
            fitTitle(box);
            box.exec();
            return IdOk;
        }
        case MessageBoxKind::YesNo: {
            box.setIcon(QMessageBox::Question);
            QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
            QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
            box.setDefaultButton(yes);
            box.setEscapeButton(no);
            fitTitle(box);
            box.exec();
            // Any way of closing other than the Yes button answers IdNo.
            return box.clickedButton() == yes ? IdYes : IdNo;
        }
        case MessageBoxKind::OkCancel: {
            box.setIcon(QMessageBox::Question);
            QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
            QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
            box.setDefaultButton(ok);
            box.setEscapeButton(cancel);
            fitTitle(box);
            box.exec();
            // Any way of closing other than the OK button answers IdCancel.
            return box.clickedButton() == ok ? IdOk : IdCancel;
        }
    }
    // Reached only for a kind the switch does not list.
    return IdCancel;
}

namespace {

QString& startFolder() {
    // A function-local static shared by every dialog: setFileDialogFolders sets it, and
    // prepareFileDialog uses it when no last folder exists.
    static QString folder;
    return folder;
}
QString& lastFolder() {
    // Updated after each accepted file pick, and read back through lastFileDialogFolder.
    static QString folder;
    return folder;
}

// A file dialog with the program's Chinese labels and the Windows filter,
// opened where the operator last picked a file (else the start folder).
void prepareFileDialog(QFileDialog& dialog, std::string_view filter, const QString& title) {
    dialog.setWindowTitle(title);
    // The non-native dialog is required for the label texts below to show.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型:"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    // The filter string is converted by parseWindowsFilter and qtNameFilters into ";;"-separated
    // Qt filters; an empty result keeps the dialog's default filter.
    const std::string filters = qtNameFilters(parseWindowsFilter(filter));
    if (!filters.empty()) dialog.setNameFilters(q(filters).split(QStringLiteral(";;")));
    // The last folder wins while it still exists, then the start folder; when neither is an
    // existing folder, Qt's default directory is kept.
    for (const QString& folder : {lastFolder(), startFolder()}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            dialog.setDirectory(folder);
            break;
        }
    }
}

// The folder of the chosen file is where the next file dialog opens.
void rememberFolder(const QStringList& chosen) {
    // Only the first chosen file's folder is kept.
    if (!chosen.isEmpty()) lastFolder() = QFileInfo(chosen.front()).absolutePath();
}

}  // namespace

void setFileDialogFolders(std::string_view start, std::string_view last) {
    // Both folders are replaced at once; an empty string makes prepareFileDialog skip that folder.
    startFolder() = q(start);
    lastFolder() = q(last);
}

std::string lastFileDialogFolder() {
    // The folder the next file dialog will try first, in UTF-8.
    return u(lastFolder());
}

std::optional<std::string> QtDialog::openFileDialog(std::string_view filter,
                                                    std::string_view title) {
    QFileDialog dialog(widget_);
    prepareFileDialog(dialog, filter, title.empty() ? QStringLiteral("打开") : q(title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only an existing file can be accepted; a cancel or an empty selection returns nullopt and
    // leaves the last folder unchanged.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("打开"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    rememberFolder(dialog.selectedFiles());
    return u(dialog.selectedFiles().front());
}

std::vector<std::string> QtDialog::openFilesDialog(std::string_view filter,
                                                   std::string_view title) {
    QFileDialog dialog(widget_);
    prepareFileDialog(dialog, filter, title.empty() ? QStringLiteral("打开") : q(title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Several existing files may be chosen; a cancel gives an empty vector.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("打开"));
    std::vector<std::string> out;
    if (dialog.exec() == QDialog::Accepted) {
        rememberFolder(dialog.selectedFiles());
        for (const QString& f : dialog.selectedFiles()) out.push_back(u(f));
    }
    return out;
}

std::optional<std::string> QtDialog::saveFileDialog(std::string_view filter, std::string_view title,
                                                    std::string_view defaultName,
                                                    std::string_view defaultExt) {
    QFileDialog dialog(widget_);
    prepareFileDialog(dialog, filter, title.empty() ? QStringLiteral("另存为") : q(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    // Qt appends defaultExt only when the typed name has no suffix; defaultName fills in the name
    // field.
    if (!defaultExt.empty()) dialog.setDefaultSuffix(q(defaultExt));
    if (!defaultName.empty()) dialog.selectFile(q(defaultName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    rememberFolder(dialog.selectedFiles());
    return u(dialog.selectedFiles().front());
}

std::unique_ptr<Dialog> QtDialog::createChild(const DialogTemplate& tmpl, int parentId) {
    // The page becomes a child widget of the given control (a tab control), or of this dialog when
    // parentId is negative or names no control.
    QWidget* parent = parentId >= 0 ? controlWidget(parentId) : widget_.data();
    if (!parent) parent = widget_;
    DialogTemplate page = tmpl;
    page.child = true;
    auto child = std::make_unique<QtDialog>(page, parent, this);
    // The page starts hidden; the program shows the page it wants.
    child->widget()->hide();
    QtDialog* top = this;
    while (top->parentDialog_) top = top->parentDialog_;
    // The outermost dialog rebuilds its whole Tab chain so the new page's controls join it.
    top->orderFocus();
    return child;
}

void QtDialog::orderFocus() {
    // The window's controls in template order; a control holding pages (a
    // tab control) is followed by the pages' controls, page by page in the
    // order they were made.
    std::vector<QWidget*> chain;
    // Only widgets that accept Tab focus and sit in this dialog's window join the chain.
    const auto takes = [this](QWidget* w) {
        return (w->focusPolicy() & Qt::TabFocus) && w->window() == widget_.data();
    };
    for (int key : order_) {
        const Control* c = find(key);
        if (!c) continue;
        if (takes(c->widget)) chain.push_back(c->widget);
        // findChildren searches all descendants, which is how a tab control brings its pages'
        // controls along.
        for (QWidget* inner : c->widget->findChildren<QWidget*>())
            if (takes(inner)) chain.push_back(inner);
    }
    // Linking each consecutive pair makes one chain: A then B then C for three widgets.
    for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void QtDialog::fitCombo(Control& c, const QString& itemText) {
    auto* cb = qobject_cast<QComboBox*>(c.widget.data());
    if (!cb) return;
    const QFontMetrics fm(cb->font());
    const int textWidth = fm.horizontalAdvance(itemText);
    // The open list shows every item whole.
    QAbstractItemView* view = cb->view();
    // The list only grows: its minimum width is the widest item so far, plus 16 px and the width
    // of a scroll bar.
    view->setMinimumWidth(std::max(view->minimumWidth(),
                                   textWidth + 16 + view->verticalScrollBar()->sizeHint().width()));
    // The closed box grows into the free room on its right, up to the next
    // control beside it, so its longest item is not cut.
    QStyleOptionComboBox opt;
    opt.initFrom(cb);
    const int need =
        cb->style()
            ->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(textWidth, fm.height()), cb)
            .width();
    // Already wide enough: nothing moves.
    if (need <= c.base.width()) return;
    // The dialog's right edge less 2 px is the outer bound.
    int limit = baseSize_.width() - 2;
    for (const auto& [key, other] : controls_) {
        if (&other == &c || !other.widget || other.tmpl.kind == ControlKind::GroupBox) continue;
        const QRect& r = other.base;
        const bool beside = r.top() < c.base.bottom() && r.bottom() > c.base.top();
        // A control sharing any of the box's rows and starting at or right of its right edge caps
        // the width 2 px before it; group boxes are skipped, since a frame round the box overlaps
        // it anyway.
        if (beside && r.left() >= c.base.right()) limit = std::min(limit, r.left() - 2);
    }
    // Example: a box at x 10 and 80 px wide needs 150 with a button at x 130: limit 128, width
    // min(150, 118) = 118.
    const int width = std::min(need, limit - c.base.left());
    if (width <= c.base.width()) return;
    // base is updated too, so a later relayout keeps the wider box.
    c.base.setWidth(width);
    cb->setGeometry(c.base);
}

}  // namespace bx::ui
