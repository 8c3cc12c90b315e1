// Braxo: the main program. Sets up Qt and hands over to the start-up logic.
//   Braxo [--connect] [--screenshot FILE]
// --connect: once the window is up, press its connect button (as the
// operator would).
// --screenshot: once the window is up and laid out (and connected, with
// --connect), save it as a PNG, print the path and end (exit status 1 when no
// picture was saved).
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "app/startup.h"
#include "platform/data_dir.h"
#include "platform/paths.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/qt_loop.h"
#include "ui/qt/toolbar_icons.h"
#include "ui/qt/window_memory.h"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: Braxo [--connect] [--screenshot FILE]\n"
                 "\n"
                 "The window of the offline flash programmer host: chip configuration, code\n"
                 "files, download and firmware update.\n"
                 "\n"
                 "  --connect          connect the programmer once the window is up\n"
                 "  --screenshot FILE  save the window as a PNG once it is up, then end\n"
                 "\n"
                 "%s\n",
                 bx::describeDataDir().c_str());
}

// The window as a window manager would frame it: a title bar with the
// caption above the grabbed contents (offscreen and bare Xvfb draw no frame).
bool saveFramedScreenshot(QWidget* widget, const std::string& path) {
    if (!widget) return false;
    QApplication::processEvents();  // pending layout and painting first
    const QPixmap body = widget->grab();
    const int titleHeight = 28;
    QPixmap shot(body.width(), body.height() + titleHeight);
    shot.fill(QColor(0x30, 0x30, 0x38));
    QPainter painter(&shot);
    if (!widget->windowIcon().isNull())
        painter.drawPixmap(6, 6, widget->windowIcon().pixmap(16, 16));
    painter.setPen(Qt::white);
    QFont font = widget->font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(28, 0, body.width() - 34, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     widget->windowTitle());
    painter.drawPixmap(0, titleHeight, body);
    painter.end();
    return shot.save(QString::fromStdString(path), "PNG");
}

// Keeps the window's place and the file dialogs' folder for the next run,
// in a file of its own beside bx.ini (whose format other programs share).
class WindowKeeper : public QObject {
  public:
    explicit WindowKeeper(QString path)
        : path_(std::move(path)), memory_(bx::ui::readWindowMemory(path_)) {}
    const bx::ui::WindowMemory& memory() const { return memory_; }
    void watch(QWidget* window) {
        bx::ui::restoreWindowGeometry(window, memory_);
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Hide && object->isWidgetType()) {
            memory_.geometry = static_cast<QWidget*>(object)->saveGeometry();
            memory_.folder = QString::fromStdString(bx::ui::lastFileDialogFolder());
            if (!bx::ui::writeWindowMemory(path_, memory_))
                std::fprintf(stderr, "Braxo: cannot write %s\n", qPrintable(path_));
        }
        return false;
    }

  private:
    QString path_;
    bx::ui::WindowMemory memory_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string screenshot;
    bool connect = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (!std::strcmp(argv[i], "--connect")) {
            connect = true;
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "Braxo: unknown option '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Braxo");
    QApplication::setWindowIcon(bx::ui::toolbarIcon("drive-removable-media"));
    bx::QtLoop loop;
    bx::ui::QtBackend backend;

    // File dialogs open where the operator's files are: the folder used last,
    // else the samples beside the data.
    const std::string data = bx::dataDir();
    WindowKeeper keeper(QString::fromStdString(bx::joinPath(data, "braxo-window.ini")));
    const std::string samples = bx::joinPath(data, "samples");
    bx::ui::setFileDialogFolders(
        QFileInfo(QString::fromStdString(samples)).isDir() ? samples : data,
        keeper.memory().folder.toStdString());

    bx::app::StartupOptions options;
    bool saved = false;
    const auto shoot = [&](QWidget* widget) {
        const bool ok = saveFramedScreenshot(widget, screenshot);
        if (ok)
            std::printf("%s\n", screenshot.c_str());
        else
            std::fprintf(stderr, "Braxo: cannot save the screenshot %s\n", screenshot.c_str());
        std::fflush(stdout);
        return ok;
    };
    QTimer boxWatch;
    if (!screenshot.empty()) {
        // A message box would wait for a click nobody gives: take the picture
        // of it instead and dismiss it. A start-up box ends the program
        // without the window's picture (the exit status stays 1).
        boxWatch.setInterval(1500);
        QObject::connect(&boxWatch, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget();
                box && box->inherits("QMessageBox")) {
                shoot(box);
                box->close();
            }
        });
        boxWatch.start();
    }
    options.onShown = [&](bx::app::MainWindow& window) {
        // Out of the message handler first: connecting may show a message box.
        if (screenshot.empty()) keeper.watch(static_cast<QWidget*>(window.dialog().nativeHandle()));
        QTimer::singleShot(0, [&, w = &window] {
            if (connect) w->commands.at(bx::app::kCmdConnect)();
            if (screenshot.empty()) return;
            // Give the window system a moment to map and lay out the window.
            QTimer::singleShot(800, [&, w] {
                saved = shoot(static_cast<QWidget*>(w->dialog().nativeHandle()));
                w->dialog().close(bx::ui::IdCancel);
            });
        });
    };
    const int result = bx::app::runBraxo(backend, loop, options);
    if (!screenshot.empty() && !saved) return 1;
    return bx::app::exitStatus(result);
}
