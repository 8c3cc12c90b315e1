// The few widgets the Qt backend needs beyond Qt's own: each adds one thing
// a Windows control does and a Qt widget does not.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextEdit>
#include <functional>

namespace bx::ui {

// A drop-down list that reports when its list is about to open.
class ComboBoxWidget : public QComboBox {
  public:
    using QComboBox::QComboBox;
    std::function<void()> onDropDown;
    void showPopup() override;
};

// Grid lines between the cells of a list view, drawn over the style's own
// item painting (so the selection keeps the style's colours).
class GridLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// Lists and trees show their selection in the same colours whether they
// have the focus or not: an unfocused selection stays readable.
void keepSelectionColours(QWidget* view);

// The rich edit of the logs: the context menu "全选", "复制" (greyed while
// nothing is selected), "清除"; optionally drops typed characters below 128.
class RichEditWidget : public QTextEdit {
  public:
    explicit RichEditWidget(QWidget* parent);
    bool dropAsciiKeys = false;
    void clearAll();  // empties it and restores the default character format

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

// Reports when the watched widget loses the focus to another control of its
// own window (Tab, a click), not when the whole window loses it (a message
// box, another window) or the widget goes away.
class FocusOutWatch : public QObject {
  public:
    FocusOutWatch(QWidget* watched, std::function<void()> onFocusOut);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> onFocusOut_;
};

// A tab control as Windows has it: a strip of tabs over a framed panel.
// Pages are the application's child windows placed inside it; the control
// only reports which tab the user picked.
class TabFrame : public QWidget {
  public:
    explicit TabFrame(QWidget* parent);
    QTabBar* bar() const { return bar_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QTabBar* bar_;
    QFrame* panel_;
};

// The top-level window or page of a dialog. Close box, Escape (reject) and
// resizing are handed to the backend's dialog through these hooks.
class DialogWidget : public QDialog {
  public:
    explicit DialogWidget(QWidget* parent, bool child);
    std::function<bool()> onClose;  // true: stay open
    std::function<void()> onReject;
    std::function<void(QSize)> onResize;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  public:
    void reject() override;
};

}  // namespace bx::ui
