// The programmer selection dialog (resource 159, "选择编程器"): one row per
// programmer with its number, identification and firmware version; the
// operator picks one. Serves a local Parlink device list and the
// identifications a remote client sends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/parlink_library.h"
#include "link/usb_port.h"
#include "ui/dialog.h"

namespace bx::app {

enum ProgrammerSelectId : int {
    kSelectDialog = 159,
    kSelectList = 1029,
};

using DeviceIdBytes = std::array<uint8_t, link::kDeviceIdLength>;

ui::DialogTemplate programmerSelectTemplate();

// The identifications at the start of each node's device record, in list order.
std::vector<DeviceIdBytes> listedIdentifications(const DevNode* head);

struct ProgrammerChoice {
    int answer = ui::IdCancel;  // IdOk or IdCancel
    int index = -1;             // the chosen row; -1 when no row was selected
    bool chosen() const { return answer == ui::IdOk && index >= 0; }
};

// Runs the dialog over `owner`. OK takes the first selected row (-1 when
// none: the caller treats that as no choice); a double-clicked row is chosen
// at once.
ProgrammerChoice selectProgrammer(ui::Backend& backend, ui::Dialog* owner,
                                  const std::vector<DeviceIdBytes>& ids);

// Keeps the index-th programmer of a local list and attaches it to a new
// port. The list is consumed either way: when the index names no node the
// whole list is given back and null returned.
std::unique_ptr<link::UsbPort> takeSelectedPort(const ParlinkLibrary& parlink, DevNode* head,
                                                int index);

}  // namespace bx::app
