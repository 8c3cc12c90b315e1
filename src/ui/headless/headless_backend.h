// The in-memory backend: dialogs without a screen, for tests and for the
// command-line program. Message boxes and file dialogs are answered from
// queues a test fills (and recorded, so the test can read what was shown);
// modal dialogs run a script the test registered for their template.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/headless/headless_dialog.h"

namespace bx::ui {

struct MessageBoxRecord {
    std::string text, caption;
    MessageBoxKind kind = MessageBoxKind::Ok;
    int answer = 0;
};

enum class FileDialogKind : uint8_t { Open, OpenMany, Save };

struct FileDialogRecord {
    FileDialogKind kind = FileDialogKind::Open;
    std::string filter, title, defaultName, defaultExt;
    std::vector<std::string> answer;  // empty: cancelled
};

class HeadlessBackend final : public Backend {
  public:
    HeadlessBackend() = default;
    ~HeadlessBackend() override = default;

    std::unique_ptr<Dialog> createDialog(const DialogTemplate& tmpl, Dialog* owner) override;
    // Shows the dialog, runs init, then the script registered for its
    // template (if any); returns the result it was closed with, IdCancel when
    // nothing closed it (the dialog is then closed with IdCancel).
    int runModal(Dialog& dialog, const std::function<void()>& init) override;
    bool leftButtonDown() const override { return leftButton_; }
    // Off unless a test asks for what an operator would see.
    bool operatorView() const override { return operatorView_; }
    void setOperatorView(bool on) { operatorView_ = on; }

    // --- Scripts ---
    // Runs whenever a dialog of this template is run modally (replaces an
    // earlier script; an empty function removes it).
    void onModal(int templateId, std::function<void(HeadlessDialog&)> script);
    // Answers for the next message boxes, in order. Without one a box gets
    // the message box handler's answer, else IdOk (Ok), IdNo (YesNo) or
    // IdCancel (OkCancel).
    void queueMessageBoxAnswer(int answer) { boxAnswers_.push_back(answer); }
    // For command-line use: unscripted boxes go here (print them, answer).
    void setMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler) {
        boxHandler_ = std::move(handler);
    }
    // Answers for the next file dialogs, in order: a path, several paths
    // (for openFilesDialog), or cancel. Without one a file dialog is cancelled.
    void queueFileAnswer(std::string path) { fileAnswers_.push_back({std::move(path)}); }
    void queueFileAnswers(std::vector<std::string> paths) {
        fileAnswers_.push_back(std::move(paths));
    }
    void queueFileCancel() { fileAnswers_.push_back({}); }
    void setLeftButtonDown(bool on) { leftButton_ = on; }

    // --- What was shown ---
    const std::vector<MessageBoxRecord>& messageBoxes() const { return boxes_; }
    const std::vector<FileDialogRecord>& fileDialogs() const { return fileDialogs_; }
    void clearRecords();
    // The text the rich edit menu's "复制" copied last.
    const std::string& clipboard() const { return clipboard_; }
    // The most recently created live dialog of the template, null when none.
    HeadlessDialog* findDialog(int templateId) const;
    // Answers still queued (a test may check that all were used).
    size_t pendingMessageBoxAnswers() const { return boxAnswers_.size(); }
    size_t pendingFileAnswers() const { return fileAnswers_.size(); }

    // Used by HeadlessDialog.
    int showMessageBox(const MessageBoxRecord& box);
    std::vector<std::string> showFileDialog(FileDialogRecord record);
    void setClipboard(std::string text) { clipboard_ = std::move(text); }
    void registerDialog(HeadlessDialog* d) { dialogs_.push_back(d); }
    void unregisterDialog(HeadlessDialog* d);
    TreeItem nextTreeItem() { return ++treeItems_; }

  private:
    std::map<int, std::function<void(HeadlessDialog&)>> scripts_;
    std::deque<int> boxAnswers_;
    std::function<int(const MessageBoxRecord&)> boxHandler_;
    std::deque<std::vector<std::string>> fileAnswers_;
    std::vector<MessageBoxRecord> boxes_;
    std::vector<FileDialogRecord> fileDialogs_;
    std::vector<HeadlessDialog*> dialogs_;
    std::string clipboard_;
    TreeItem treeItems_ = 0;
    bool leftButton_ = false;
    bool operatorView_ = false;
};

}  // namespace bx::ui
