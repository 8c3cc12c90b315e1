#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <unordered_set>

#include "ui/qt/qt_dialog.h"
#include "ui/qt/qt_widgets.h"

namespace bx::ui {

namespace {

// The innermost backend dialog a widget belongs to; none for widgets of a
// window of their own, such as a message box or file dialog over a dialog
// (their keys are theirs: Return there must not press the dialog's default button).
QtDialog* dialogOf(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        QVariant v = w->property("bxDialog");
        if (v.isValid() && v.value<void*>()) return static_cast<QtDialog*>(v.value<void*>());
        if (w->isWindow()) return nullptr;
    }
    return nullptr;
}

// The top-level dialog of a page (the window the page sits in).
QtDialog* topOf(QtDialog* dialog) {
    while (dialog->parentDialog()) dialog = dialog->parentDialog();
    return dialog;
}

// Whether the focused widget uses Return itself.
bool takesReturn(QWidget* w) {
    auto* plain = qobject_cast<QPlainTextEdit*>(w);
    auto* rich = qobject_cast<QTextEdit*>(w);
    return (plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly());
}

class EventFilter : public QObject {
  public:
    EventFilter() {
        release_.setSingleShot(true);
        release_.setInterval(kRepeatGraceMs);
        QObject::connect(&release_, &QTimer::timeout, this, [this] { deliverRelease(); });
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::ApplicationDeactivate) {
            // Releases made elsewhere never arrive: forget what was held.
            deliverRelease();
            held_.clear();
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
            type != QEvent::MouseButtonPress)
            return false;
        if (!object->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(object);
        if (propagating(w, static_cast<QInputEvent*>(event))) return false;
        QtDialog* dialog = dialogOf(w);
        // A message box, a file dialog or a combo box's open list is a window
        // of its own, owned by the dialog but not part of it: its keys and
        // clicks are its own.
        if (dialog && w->window() != topOf(dialog)->widget()) dialog = nullptr;
        if (type == QEvent::MouseButtonPress)
            return dialog && mouse(dialog, w, static_cast<QMouseEvent*>(event));
        return key(dialog, w, static_cast<QKeyEvent*>(event));
    }

  private:
    // X auto-repeat sends a release and a press for every repeat, the two
    // with the same time stamp; Qt marks them only when the press has already
    // arrived with the release. A release is therefore reported once no
    // press of the same key and time follows it at once.
    static constexpr int kRepeatGraceMs = 40;

    bool mouse(QtDialog* dialog, QWidget* w, QMouseEvent* me) {
        if (me->button() != Qt::RightButton) return false;
        Event e;
        e.kind = EventKind::RightButtonDown;
        e.id = dialog->controlOf(w);
        QWidget* target = e.id >= 0 ? dialog->controlWidget(e.id) : dialog->widget();
        const QPoint p = target ? target->mapFromGlobal(me->globalPosition().toPoint())
                                : me->position().toPoint();
        e.x = p.x();
        e.y = p.y();
        return offer(dialog, e);
    }

    // Keys of every window are followed (which are down), those typed in a
    // dialog's own window are offered to it. dialog: null for other windows.
    bool key(QtDialog* dialog, QWidget* w, QKeyEvent* ke) {
        if (ke->isAutoRepeat()) return false;
        const int code = virtualKey(ke->key());
        if (!code) return false;
        if (ke->type() == QEvent::KeyRelease) {
            if (!held_.count(code))
                return dialog && offer(dialog, keyEvent(EventKind::KeyUp, dialog, w, code));
            deliverRelease();  // another key's
            pending_ = {code, ke->timestamp(), dialog ? w : nullptr};
            release_.start();
            return false;
        }
        if (pending_.code == code && pending_.timestamp == ke->timestamp()) {
            // The release just before was the auto-repeat's: the key is still down.
            release_.stop();
            pending_ = {};
            return false;
        }
        deliverRelease();
        held_.insert(code);
        if (!dialog) return false;
        if (offer(dialog, keyEvent(EventKind::KeyDown, dialog, w, code))) return true;
        // The dialog's normal processing of Escape and Return, for the window
        // the key was typed in.
        QtDialog* top = topOf(dialog);
        if (code == KeyEscape) {
            top->command(IdCancel);
            return true;
        }
        if (code == KeyReturn) {
            if (takesReturn(w)) return false;  // multi-line text takes its line breaks
            // A focused push button is the one Return presses.
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                if (button->isEnabled()) button->click();
                return true;
            }
            top->defaultButton();
            return true;
        }
        return false;
    }

    static Event keyEvent(EventKind kind, QtDialog* dialog, QWidget* w, int code) {
        Event e;
        e.kind = kind;
        e.id = dialog->controlOf(w);
        e.value = code;
        return e;
    }

    // The release held back, now that no auto-repeat press followed it.
    void deliverRelease() {
        release_.stop();
        const Pending p = pending_;
        pending_ = {};
        if (!p.code) return;
        held_.erase(p.code);
        QWidget* w = p.receiver.data();
        QtDialog* dialog = w ? dialogOf(w) : nullptr;
        if (dialog && w->window() == topOf(dialog)->widget())
            offer(dialog, keyEvent(EventKind::KeyUp, dialog, w, p.code));
    }

    // The dialog's handler, then its parents' (a page inside a dialog).
    static bool offer(QtDialog* dialog, const Event& e) {
        for (QtDialog* d = dialog; d; d = d->parentDialog())
            if (d->raise(e)) return true;
        return false;
    }

    // An ignored event travels on to the receiver's parents, passing this
    // filter again each time; it is offered to the dialogs once, at its
    // first receiver. (The same event object at a parent of the last
    // receiver, with the same type, key or button and time stamp.)
    bool propagating(QWidget* w, QInputEvent* e) {
        int detail = 0;
        if (e->type() == QEvent::MouseButtonPress)
            detail = int(static_cast<QMouseEvent*>(e)->button());
        else
            detail = static_cast<QKeyEvent*>(e)->key();
        const bool same = e == last_.event && e->type() == last_.type && detail == last_.detail &&
                          e->timestamp() == last_.timestamp && last_.receiver &&
                          w != last_.receiver && w->isAncestorOf(last_.receiver);
        if (!same) last_ = {e, e->type(), detail, e->timestamp(), w};
        return same;
    }

    struct Delivery {
        const QEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        int detail = 0;
        quint64 timestamp = 0;
        QPointer<QWidget> receiver;
    } last_;

    struct Pending {
        int code = 0;
        quint64 timestamp = 0;
        QPointer<QWidget> receiver;
    } pending_;
    QTimer release_;
    std::unordered_set<int> held_;  // keys down, by virtual-key code
};

}  // namespace

int virtualKey(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
    switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return KeyReturn;
        case Qt::Key_Escape:
            return KeyEscape;
        case Qt::Key_Backspace:
            return 0x08;
        case Qt::Key_Tab:
            return 0x09;
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_Left:
            return 0x25;
        case Qt::Key_Up:
            return 0x26;
        case Qt::Key_Right:
            return 0x27;
        case Qt::Key_Down:
            return 0x28;
        case Qt::Key_Delete:
            return 0x2E;
        default:
            return 0;
    }
}

void installQtTranslations() {
    static bool done = false;
    if (done || !qApp) return;
    done = true;
    // Qt's own dialogs and buttons (file dialogs, context menus) in the
    // program's language, from the translations the system installed.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

QtBackend::QtBackend() : filter_(std::make_unique<EventFilter>()) {
    qApp->installEventFilter(filter_.get());
    installQtTranslations();
}

QtBackend::~QtBackend() {
    if (qApp) qApp->removeEventFilter(filter_.get());
}

std::unique_ptr<Dialog> QtBackend::createDialog(const DialogTemplate& tmpl, Dialog* owner) {
    QWidget* parent = owner ? static_cast<QWidget*>(owner->nativeHandle()) : nullptr;
    DialogTemplate top = tmpl;
    top.child = false;
    return std::make_unique<QtDialog>(top, parent, nullptr);
}

int QtBackend::runModal(Dialog& dialog, const std::function<void()>& init) {
    auto& d = static_cast<QtDialog&>(dialog);
    if (!d.widget()) return IdCancel;
    d.setModalRun(true);
    if (init) init();
    int result = d.isClosed() ? d.result() : d.widget()->exec();
    d.setModalRun(false);
    return d.isClosed() ? d.result() : result;
}

bool QtBackend::leftButtonDown() const {
    return QGuiApplication::mouseButtons() & Qt::LeftButton;
}

}  // namespace bx::ui
