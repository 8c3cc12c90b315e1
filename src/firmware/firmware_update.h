// The firmware update's step machine: the programmer is asked to enter its
// update mode (command 19), gets the package as job 187 or 188 and is followed
// through its restarts with a one-second timer (102) until the same programmer,
// found again by its 12-byte id, is back on the bus; timer 101 ends an update
// that is not over within 30 seconds. It runs on the window thread of its
// owner (the main window, or braxo-cli with a real clock), which lends it the
// current port, the busy flag, the log and the job launcher.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "usb/parlink.h"

namespace bx {
class WindowLoop;
}
namespace bx::link {
struct UsbPort;
}

namespace bx::firmware {

enum UpdateTimer : int {
    kTimerUpdateLimit = 101,  // one shot: the whole update, restarts included
    kTimerUpdateStep = 102,   // steps the machine
};
inline constexpr unsigned kUpdateLimitMs = 30000;
inline constexpr unsigned kUpdateStepMs = 1000;

// Command 19's replies.
enum UpdateEntryReply : int {
    kEntryUpdateNow = 189,  // in update mode: takes the package now
    kEntryRestarts = 190,   // restarts into update mode
};

// startUpdate's results.
enum UpdateStart : int { UpdateNotStarted = 0, UpdateJobLaunched = 1, UpdateWaitingRestart = 2 };

// updateStep: 0 none; 1 waiting for the programmer to leave the bus (it
// restarts into update mode); 2-7 counting seconds; 8 find it, launch the
// job; 9 job running, then waiting for it to leave the bus (restart into the
// new firmware); 10-11 counting; 12 find it, done.
struct UpdateState {
    int updateStep = 0;
    std::vector<uint8_t> pendingPackage;  // waits for step 8
    uint32_t pendingLength = 0;
    uint32_t pendingJobType = 0;
};

// What the update needs of its owner.
struct UpdateOwner {
    WindowLoop* loop = nullptr;  // timers 101 and 102
    GetOnlineDevListFn getOnlineDevList = nullptr;
    GetDevFromDevListFn getDevFromDevList = nullptr;
    FreeDevListFn freeDevList = nullptr;
    const uint8_t* storedId = nullptr;  // the programmer's 16-byte id at connect time

    std::function<void(std::string_view text)> log;
    std::function<link::UsbPort*()> port;  // the current port, null when none
    std::function<void()> releasePort;     // closes and forgets the current port
    // Found again at step 8 or 12: the one-node list becomes the current port.
    std::function<void(DevNode* node, int step)> adoptPort;
    // Launches the job on the current port and sets the busy flag; false
    // when it could not start (the package is then still the caller's).
    std::function<bool(std::vector<uint8_t>&& package, uint32_t jobType)> launchJob;
    std::function<bool()> busy;
    std::function<void()> clearBusy;
    // The update is over (completed or failed): controls follow the state.
    std::function<void(bool completed)> ended;
};

// Asks the programmer on the current port to enter update mode and launches
// the job at once (189) or keeps the package for step 8 (190). The package is
// consumed unless UpdateNotStarted is returned.
int startUpdate(UpdateState& state, UpdateOwner& owner, std::vector<uint8_t>&& package,
                uint32_t jobType);

// Timers 101 and 102 of the owner's loop.
void updateTimerTick(UpdateState& state, UpdateOwner& owner, int timerId);

// Stops both timers and forgets a pending package (the owner goes away).
void abandonUpdate(UpdateState& state, UpdateOwner& owner);

}  // namespace bx::firmware
