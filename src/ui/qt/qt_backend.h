// The Qt Widgets backend. Construct it after the QApplication; it installs
// an application event filter that hands key presses and releases (not
// auto-repeats) and right button presses to the dialog they happen in, and
// that dialog's parents, before the widgets see them.
#pragma once

#include <memory>

#include "ui/dialog.h"

class QObject;

namespace bx::ui {

class QtBackend final : public Backend {
  public:
    QtBackend();
    ~QtBackend() override;

    std::unique_ptr<Dialog> createDialog(const DialogTemplate& tmpl, Dialog* owner) override;
    int runModal(Dialog& dialog, const std::function<void()>& init) override;
    bool leftButtonDown() const override;
    bool operatorView() const override { return true; }

  private:
    std::unique_ptr<QObject> filter_;
};

// Loads Qt's own Chinese translations once (the backend does it when made).
void installQtTranslations();

// Windows virtual-key number of a Qt key, 0 when there is none.
int virtualKey(int qtKey);

}  // namespace bx::ui
