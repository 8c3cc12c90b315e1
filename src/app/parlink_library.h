// Parlink, the USB device library, bound by name at start-up and kept loaded
// for the whole run.
#pragma once

#include <string>
#include <string_view>

#include "usb/parlink.h"

namespace bx::app {

constexpr const char* kParlinkName = "Parlink.dll";  // loads libParlink.so

struct ParlinkLibrary {
    void* handle = nullptr;
    GetOnlineDevListFn getOnlineDevList = nullptr;
    GetDevFromDevListFn getDevFromDevList = nullptr;
    FreeDevListFn freeDevList = nullptr;
    ParlinkLastProblemFn lastProblem = nullptr;  // optional

    bool loaded() const { return handle != nullptr; }
};

// Loads Parlink from `programDir` (empty: the running program's directory,
// then the system's library path) and binds GetOnlineDevList,
// GetDevFromDevList and FreeDevList. When the library or one of the three is
// missing, nothing stays loaded, `why` says what and false is returned.
bool loadParlink(std::string_view programDir, ParlinkLibrary* out, std::string* why = nullptr);
void unloadParlink(ParlinkLibrary* lib);

}  // namespace bx::app
