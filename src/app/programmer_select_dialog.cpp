/*
 * Builds and runs the programmer choice dialog and turns a choice into a port.
 * listedIdentifications reads each node's record into a fixed-size identification.
 * selectProgrammer shows these as numbered rows with the formatted id and version, and returns the
 * answer and the row. takeSelectedPort then takes that row's node from the Parlink list.
 */
#include "app/programmer_select_dialog.h"

#include <algorithm>
#include <string>

#include "link/device_id.h"

namespace bx::app {

using ui::ControlKind;

ui::DialogTemplate programmerSelectTemplate() {
    ui::DialogTemplate t;
    t.id = kSelectDialog;
    t.caption = "选择编程器";
    t.cx = 296;
    t.cy = 146;
    t.controls = {
        {kSelectList, ControlKind::ListView, "", 7, 7, 282, 110,
         ui::StyleGridLines | ui::StyleFullRowSelect},
        {ui::IdOk, ControlKind::Button, "确定", 180, 124, 50, 15, ui::StyleDefault},
        {ui::IdCancel, ControlKind::Button, "取消", 239, 124, 50, 15},
    };
    return t;
}

std::vector<DeviceIdBytes> listedIdentifications(const DevNode* head) {
    std::vector<DeviceIdBytes> ids;
    for (const DevNode* node = head; node; node = node->next) {
        // A node without a record yields a zeroed identification, so there is still one entry per
        // node and row i matches node i.
        DeviceIdBytes id{};
        if (node->record) {
            const auto* bytes = static_cast<const uint8_t*>(node->record);
            // Copies exactly kDeviceIdLength bytes from the record.
            std::copy(bytes, bytes + id.size(), id.begin());
        }
        ids.push_back(id);
    }
    return ids;
}

ProgrammerChoice selectProgrammer(ui::Backend& backend, ui::Dialog* owner,
                                  const std::vector<DeviceIdBytes>& ids) {
    std::unique_ptr<ui::Dialog> dialog = backend.createDialog(programmerSelectTemplate(), owner);
    ui::Dialog& d = *dialog;
    ProgrammerChoice choice;
    // The handler captures the dialog and choice by reference, so it is cleared before the
    // function returns.
    d.setEventHandler([&](const ui::Event& e) {
        if (e.kind == ui::EventKind::Command && e.id == ui::IdOk) {
            choice.index = d.selectedRow(kSelectList);
            return false;  // the dialog closes with IdOk
        }
        // A double-click outside any row carries a negative value and is ignored.
        if (e.kind == ui::EventKind::DoubleClick && e.id == kSelectList && e.value >= 0) {
            choice.index = e.value;
            d.close(ui::IdOk);
            return true;
        }
        return false;
    });
    choice.answer = backend.runModal(d, [&] {
        // Row numbers are 1-based (index 0 shows as "1"), while choice.index stays 0-based.
        d.setColumns(kSelectList, {{"编号", 50}, {"编程器ID", 250}, {"版本", 100}});
        for (size_t i = 0; i < ids.size(); ++i)
            d.addRow(kSelectList, {std::to_string(i + 1), link::formatDeviceId(ids[i].data()),
                                   link::formatVersion(link::deviceVersion(ids[i].data()))});
    });
    d.setEventHandler({});
    // Any answer other than IdOk reports no row, even if one was recorded.
    if (choice.answer != ui::IdOk) choice.index = -1;
    return choice;
}

std::unique_ptr<link::UsbPort> takeSelectedPort(const ParlinkLibrary& parlink, DevNode* head,
                                                int index) {
    // A null list returns null without calling the library.
    if (!head) return nullptr;
    DevNode* node = parlink.getDevFromDevList(head, index);
    if (!node) {
        // The list is untouched: give every programmer back.
        parlink.freeDevList(head);
        return nullptr;
    }
    auto port = std::make_unique<link::UsbPort>(parlink.freeDevList);
    port->attach(node);
    return port;
}

}  // namespace bx::app
