/*
 * Lays out the address dialog and runs it modally. An event handler sends each change of the start
 * edit to AddressDialog, which asks codedata::startAddressChanged for the start and the end text.
 * A refused text brings a message box and puts the last accepted text back, and OK copies out the
 * last accepted start.
 */
#include "app/address_dialog.h"

#include <memory>
#include <string>

#include "codedata/code_texts.h"

namespace bx::app {

using ui::ControlKind;

ui::DialogTemplate addressDialogTemplate() {
    ui::DialogTemplate t;
    t.id = kAddressDialog;
    t.caption = "设置地址";
    t.cx = 160;
    t.cy = 66;
    t.controls = {
        {-1, ControlKind::Static, "起始地址：", 10, 12, 44, 10},
        {kStartAddressEdit, ControlKind::Edit, "0", 56, 10, 94, 13},
        {-1, ControlKind::Static, "结束地址：", 10, 30, 44, 10},
        {kEndAddressEdit, ControlKind::Edit, "", 56, 28, 94, 13, ui::StyleReadOnly},
        {ui::IdOk, ControlKind::Button, "确定", 100, 46, 50, 14, ui::StyleDefault},
    };
    return t;
}

namespace {

// The dialog's values: the file length, the last valid start address and
// the start text that gave it (put back when a change is refused, so the
// box never shows a text other than the address OK returns).
struct AddressDialog {
    ui::Dialog& window;
    uint32_t length = 0;
    uint32_t start = 0;
    std::string acceptedText = "0";

    void startTextChanged() {
        const std::string text = window.text(kStartAddressEdit);
        std::string endText;
        // start and acceptedText change only together, so the start OK returns matches a text the
        // box has shown.
        if (codedata::startAddressChanged(text, length, &start, &endText)) {
            acceptedText = text;
            window.setText(kEndAddressEdit, endText);
            return;
        }
        window.messageBox(codedata::formatCodeMessage(codedata::MsgInputInvalid), "",
                          ui::MessageBoxKind::Ok);
        window.setText(kStartAddressEdit, acceptedText);
    }
};

}  // namespace

int runAddressDialog(ui::Backend& backend, ui::Dialog* owner, uint32_t length, uint32_t* start) {
    std::unique_ptr<ui::Dialog> window = backend.createDialog(addressDialogTemplate(), owner);
    AddressDialog dialog{*window, length};
    // Only EditChanged events of the start edit are claimed; the handler returns false for
    // everything else.
    window->setEventHandler([&dialog](const ui::Event& e) {
        if (e.kind != ui::EventKind::EditChanged || e.id != kStartAddressEdit) return false;
        dialog.startTextChanged();
        return true;
    });
    // Before the dialog runs, the start box gets the accepted text, and the end box gets
    // initialEndAddressText for the length.
    const int result = backend.runModal(*window, [&] {
        window->setText(kStartAddressEdit, dialog.acceptedText);
        window->setText(kEndAddressEdit, codedata::initialEndAddressText(length));
        window->setFocus(kStartAddressEdit);
    });
    // Cleared after the run, because the handler refers to the local dialog, which ends at return.
    window->setEventHandler({});
    if (result == ui::IdOk) *start = dialog.start;
    return result;
}

}  // namespace bx::app
