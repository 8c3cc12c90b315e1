/*
 * Opens the Parlink library and binds its entry points into a ParlinkLibrary, so the caller ends
 * up with either all three required functions bound or nothing loaded. When a required symbol is
 * absent, the handle is closed again before returning. ParlinkLastProblem is bound when present,
 * but its absence is not checked. unloadParlink closes the handle and clears every pointer.
 */
#include "app/parlink_library.h"

#include "platform/dynlib.h"
#include "platform/paths.h"

namespace bx::app {

bool loadParlink(std::string_view programDir, ParlinkLibrary* out, std::string* why) {
    *out = ParlinkLibrary{};
    const std::string name =
        programDir.empty() ? std::string(kParlinkName) : joinPath(programDir, kParlinkName);
    std::string error;
    void* handle = openLibrary(name, &error);
    if (!handle) {
        if (why) *why = error;
        return false;
    }
    ParlinkLibrary lib;
    lib.handle = handle;
    lib.getOnlineDevList =
        reinterpret_cast<GetOnlineDevListFn>(librarySymbol(handle, "GetOnlineDevList"));
    lib.getDevFromDevList =
        reinterpret_cast<GetDevFromDevListFn>(librarySymbol(handle, "GetDevFromDevList"));
    lib.freeDevList = reinterpret_cast<FreeDevListFn>(librarySymbol(handle, "FreeDevList"));
    lib.lastProblem =
        reinterpret_cast<ParlinkLastProblemFn>(librarySymbol(handle, "ParlinkLastProblem"));
    // Only the first absent name of the three is reported.
    const char* missing = !lib.getOnlineDevList    ? "GetOnlineDevList"
                          : !lib.getDevFromDevList ? "GetDevFromDevList"
                          : !lib.freeDevList       ? "FreeDevList"
                                                   : nullptr;
    if (missing) {
        closeLibrary(handle);
        if (why) *why = name + ": entry point " + missing + " missing";
        return false;
    }
    *out = lib;
    return true;
}

void unloadParlink(ParlinkLibrary* lib) {
    closeLibrary(lib->handle);
    *lib = ParlinkLibrary{};
}

}  // namespace bx::app
