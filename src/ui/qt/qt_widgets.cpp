/*
 * Adapts Qt widgets to the dialog backend. Each class overrides one Qt virtual (popup, paint,
 * context menu, key press, paste, resize, close or reject) and either changes Qt's behaviour or
 * hands the moment to a public std::function hook that the owner sets after construction. Where a
 * hook is unset, showPopup, closeEvent and reject fall back to Qt's plain behaviour, and
 * resizeEvent skips the call.
 */
#include "ui/qt/qt_widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>

namespace bx::ui {

void ComboBoxWidget::showPopup() {
    // The hook runs before the list opens, so a handler can still fill or change the items the
    // popup shows.
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
}

void GridLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The style paints first and the lines go on top. Only the right and bottom edges are drawn,
    // so neighbouring cells share one line each. save/restore keeps the pen change from reaching
    // later painting.
    QStyledItemDelegate::paint(painter, option, index);
    const QRect r = option.rect;
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

void keepSelectionColours(QWidget* view) {
    QPalette p = view->palette();
    // Only the two selection roles are copied from Active to Inactive; the copy takes effect
    // through setPalette below, since p is a copy.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    view->setPalette(p);
}

RichEditWidget::RichEditWidget(QWidget* parent) : QTextEdit(parent) {
    // Pasted or dropped HTML is not taken as formatting; insertFromMimeData below also inserts
    // plain text only.
    setAcceptRichText(false);
}

void RichEditWidget::clearAll() {
    clear();
    // Resetting the current format after clear() makes the next text start with the default colour
    // and weight instead of the last one used.
    setCurrentCharFormat(QTextCharFormat());
}

void RichEditWidget::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* all = menu.addAction(QStringLiteral("全选"));
    QAction* copyAction = menu.addAction(QStringLiteral("复制"));
    QAction* clearAction = menu.addAction(QStringLiteral("清除"));
    // The chosen action is matched below by pointer, not by this data.
    all->setData(32777);
    copyAction->setData(32778);
    clearAction->setData(32776);
    copyAction->setEnabled(textCursor().hasSelection());
    // exec blocks until a choice or dismissal; dismissal gives null, which matches no branch, so
    // nothing happens.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == all)
        selectAll();
    else if (chosen == copyAction)
        copy();
    else if (chosen == clearAction)
        clearAll();
}

void RichEditWidget::keyPressEvent(QKeyEvent* event) {
    // Plain characters below 128 are dropped; control keys (Ctrl+C, arrows,
    // Backspace, Delete) keep working.
    const QString text = event->text();
    // Example: 'a' (0x61) is dropped; Ctrl+A, Tab (0x09, below 0x20) and 'é' (0xE9) pass on to
    // QTextEdit.
    if (dropAsciiKeys && text.size() == 1 && text[0].unicode() < 128 && text[0].unicode() >= 0x20 &&
        !(event->modifiers() & Qt::ControlModifier)) {
        // Accepting marks the key as handled, so it is not passed on to the parent.
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void RichEditWidget::insertFromMimeData(const QMimeData* source) {
    if (source->hasText()) insertPlainText(source->text());
}

FocusOutWatch::FocusOutWatch(QWidget* watched, std::function<void()> onFocusOut)
    : QObject(watched), onFocusOut_(std::move(onFocusOut)) {
    watched->installEventFilter(this);
}

bool FocusOutWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusOut) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    const QWidget* next = QApplication::focusWidget();
    // Focus moving to nothing or to another window is not reported. The filter always returns
    // false, so the widget still gets its FocusOut.
    if (w && next && next != w && next->window() == w->window() && onFocusOut_) onFocusOut_();
    return false;
}

TabFrame::TabFrame(QWidget* parent)
    : QWidget(parent), bar_(new QTabBar(this)), panel_(new QFrame(this)) {
    panel_->setFrameShape(QFrame::StyledPanel);
    // Lowered, the panel lies under the tab bar, so the tabs are drawn over its top edge.
    panel_->lower();
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    // Tabs no taller than the Windows control's, so pages placed at y = 24
    // sit below them.
    bar_->setStyleSheet(
        QStringLiteral("QTabBar::tab { height: 19px; padding: 0px 8px; margin-right: 1px;"
                       " border: 1px solid #a8a8a8; border-bottom: none; background: #e6e6e6;"
                       " border-top-left-radius: 3px; border-top-right-radius: 3px; }"
                       "QTabBar::tab:selected { background: palette(window); }"));
}

void TabFrame::resizeEvent(QResizeEvent*) {
    const int barHeight = 21;
    bar_->setGeometry(2, 0, width() - 4, barHeight);
    // The panel starts one pixel above the bar's bottom so the tabs overlap its frame line.
    // Example: 300×200 gives bar (2,0,296,21) and panel (0,20,300,181).
    panel_->setGeometry(0, barHeight - 1, width(), height() - barHeight + 1);
}

DialogWidget::DialogWidget(QWidget* parent, bool child) : QDialog(parent) {
    // Qt::Widget makes a page an embedded child instead of a separate window.
    if (child) setWindowFlags(Qt::Widget);
}

void DialogWidget::closeEvent(QCloseEvent* event) {
    if (onClose && onClose())
        event->ignore();
    else
        event->accept();
}

void DialogWidget::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (onResize) onResize(size());
}

void DialogWidget::reject() {
    // With a hook, QDialog::reject is not called, so the dialog stays open unless the hook closes
    // it.
    if (onReject)
        onReject();
    else
        QDialog::reject();
}

}  // namespace bx::ui
