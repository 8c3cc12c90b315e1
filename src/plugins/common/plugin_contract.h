// The contract between the chip configuration dialog (the host) and a family
// plug-in. A plug-in is a shared library exporting one C function,
// ChipDlgInterface(argument, callType), looked up by name. The host owns the
// windows' backend; the plug-in builds its page through the dialog it is
// given, so it works under any backend.
#pragma once

#include <cstdint>

#include "ui/dialog.h"

namespace bx::plugin {

enum PluginCall : unsigned {
    PLUGIN_CREATE = 0,        // PluginCreateArgs*: create the page, hidden
    PLUGIN_PLACE = 1,         // PageRect*: move and size the page
    PLUGIN_LOAD_PARAMS = 2,   // parameter block: restore the page when of this family
    PLUGIN_GET_SUMMARY = 3,   // ChipRecord*: summary text (UTF-8) or 0
    PLUGIN_BUILD_PARAMS = 4,  // ChipRecord*: parameter block or 0
    PLUGIN_SHOW = 5,          // ChipRecord* or null: show for this family, else hide
    PLUGIN_DESTROY = 6,       // ignored: destroy the page, free the results
};

// Argument of PLUGIN_CREATE. The first field is the parent window.
struct PluginCreateArgs {
    ui::Dialog* parent = nullptr;
    int parentControl = -1;  // the control (the host's tab control) the page sits in; -1: none
};

// Argument of PLUGIN_PLACE, in pixels within the parent control.
struct PageRect {
    uint16_t x = 0, y = 0, width = 0, height = 0;
};

// Texts and blocks a call returns stay owned by the plug-in, valid until its
// next call of the same type or PLUGIN_DESTROY; the host copies them at once.
// A block's length is its first u32 plus 4.
using ChipDlgInterfaceFn = intptr_t (*)(void* argument, unsigned callType);
inline constexpr char kChipDlgInterfaceSymbol[] = "ChipDlgInterface";

}  // namespace bx::plugin

extern "C" intptr_t ChipDlgInterface(void* argument, unsigned callType);
