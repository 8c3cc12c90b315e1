// "设置地址" (dialog 160): where a raw binary file goes. The operator types
// the start address in hexadecimal; the end address follows every change.
#pragma once

#include <cstdint>

#include "ui/dialog.h"

namespace bx::app {

enum AddressDialogId : int {
    kAddressDialog = 160,
    kStartAddressEdit = 1066,  // "起始地址：", hexadecimal
    kEndAddressEdit = 1067,    // "结束地址：", read-only
};

ui::DialogTemplate addressDialogTemplate();

// Runs the dialog modally over `owner` for a file of `length` bytes.
// IdOk with *start = the last valid start address; IdCancel (Escape, the
// close box) leaves *start alone.
int runAddressDialog(ui::Backend& backend, ui::Dialog* owner, uint32_t length, uint32_t* start);

}  // namespace bx::app
