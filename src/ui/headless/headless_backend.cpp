/*
 * Implements the screenless backend. A modal run executes the script registered for the dialog's
 * template. Message boxes and file dialogs take their answers from queues and are recorded for
 * inspection. Live dialogs are kept in registration order.
 */
#include "ui/headless/headless_backend.h"

#include <algorithm>

namespace bx::ui {

std::unique_ptr<Dialog> HeadlessBackend::createDialog(const DialogTemplate& tmpl, Dialog* owner) {
    return std::make_unique<HeadlessDialog>(*this, tmpl, static_cast<HeadlessDialog*>(owner),
                                            nullptr, -1);
}

int HeadlessBackend::runModal(Dialog& dialog, const std::function<void()>& init) {
    auto& d = static_cast<HeadlessDialog&>(dialog);
    d.beginModal();
    HeadlessDialog* owner = d.owner();
    // The owner stays blocked for the whole run, however the dialog ends up closed.
    if (owner) owner->setBlocked(true);
    if (init) init();
    // init may already have closed the dialog, and then no script runs.
    if (!d.isClosed()) {
        auto it = scripts_.find(d.templateId());
        if (it != scripts_.end()) {
            auto script = it->second;  // a copy: the script may replace itself
            script(d);
        }
    }
    // A dialog still open after init and the script ends with IdCancel.
    if (!d.isClosed()) d.close(IdCancel);
    if (owner) owner->setBlocked(false);
    return d.result();
}

void HeadlessBackend::onModal(int templateId, std::function<void(HeadlessDialog&)> script) {
    if (script)
        scripts_[templateId] = std::move(script);
    else
        scripts_.erase(templateId);
}

void HeadlessBackend::clearRecords() {
    boxes_.clear();
    fileDialogs_.clear();
}

HeadlessDialog* HeadlessBackend::findDialog(int templateId) const {
    // The search runs from the back, so the most recently registered match wins.
    for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it)
        if ((*it)->templateId() == templateId) return *it;
    return nullptr;
}

int HeadlessBackend::showMessageBox(const MessageBoxRecord& box) {
    MessageBoxRecord record = box;
    // Queued answers come before the handler, and each answer is used only once.
    if (!boxAnswers_.empty()) {
        record.answer = boxAnswers_.front();
        boxAnswers_.pop_front();
    } else if (boxHandler_) {
        record.answer = boxHandler_(record);
    } else {
        record.answer = box.kind == MessageBoxKind::Ok      ? IdOk
                        : box.kind == MessageBoxKind::YesNo ? IdNo
                                                            : IdCancel;
    }
    boxes_.push_back(record);
    return record.answer;
}

std::vector<std::string> HeadlessBackend::showFileDialog(FileDialogRecord record) {
    // With nothing queued, the record keeps its empty answer, which callers read as a cancel.
    if (!fileAnswers_.empty()) {
        record.answer = std::move(fileAnswers_.front());
        fileAnswers_.pop_front();
    }
    fileDialogs_.push_back(record);
    return record.answer;
}

void HeadlessBackend::unregisterDialog(HeadlessDialog* d) {
    dialogs_.erase(std::remove(dialogs_.begin(), dialogs_.end(), d), dialogs_.end());
}

}  // namespace bx::ui
