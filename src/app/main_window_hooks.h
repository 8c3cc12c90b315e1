// Entry points of the main window that later features fill in: the dialogs
// its gestures open and the remote session's share of connecting, the
// presence watch and the job messages. An empty hook does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace bx::app {

struct MainWindowHooks {
    // F12 held for five seconds: the encrypted firmware file dialog (158).
    std::function<void()> firmwareFileMaker;
    // Right button on the remote button's corner while no session and no
    // search runs: the server settings dialog (155).
    std::function<void()> serverSettings;
    // The connect button as server: connect to the client's programmer.
    std::function<void()> serverConnect;
    // As client: the local programmer went away (the server is told).
    std::function<void()> programmerGone;
    // Every presence tick (3000 ms), after the presence check: the announcement.
    std::function<void()> presenceTick;
    // Job messages first go here; true when the remote session took the
    // message (a job of the session runs, or a client forwards it).
    std::function<bool(uintptr_t kind, intptr_t value)> jobMessage;
    // As server: the sealed download project goes to the client (job 180).
    // False when it could not be handed on.
    std::function<bool(std::vector<uint8_t>&& project)> sendProject;
    // As server: the sealed firmware package goes to the client (job 179).
    // False when it could not be handed on.
    std::function<bool(std::vector<uint8_t>&& package)> sendFirmware;
    // The window is about to close (the operator asked, nothing runs): a
    // session tells its peer.
    std::function<void()> closing;

    // --- Set by the program that runs the window ---
    // A connect request from another PC (its IPv4 address, host byte order):
    // true accepts it. Empty: the operator is asked ("远程主机请求连接,
    // 是否同意?"). A station without an operator answers from its list of
    // allowed addresses.
    std::function<bool(uint32_t requesterIp)> acceptConnect;
};

}  // namespace bx::app
