/*
 * Runs the firmware update as numbered steps driven by two timers of the owner's loop, both
 * handled by updateTimerTick. startUpdate sends the entry command and then either launches the job
 * at once or parks the package in UpdateState. After that, each one-second tick waits for the
 * programmer to leave the bus, counts seconds, finds it again by id and launches the parked job,
 * then waits for its second return. failUpdate and findAgain's final step end the run through the
 * owner's callbacks.
 */
#include "firmware/firmware_update.h"

#include <cstring>

#include "link/procedures.h"
#include "link/usb_port.h"
#include "platform/window_loop.h"

namespace bx::firmware {

namespace {

constexpr uint16_t kCmdUpdateEntry = 19;
constexpr int kUniqueIdLength = 12;
constexpr const char* kInitText = "固件升级初始化...";

void logText(UpdateOwner& owner, std::string_view text) {
    if (owner.log) owner.log(text);
}

link::UsbPort* currentPort(UpdateOwner& owner) {
    return owner.port ? owner.port() : nullptr;
}

bool ownerBusy(UpdateOwner& owner) {
    return owner.busy && owner.busy();
}

// Both lambdas hold references to state and owner, so these must outlive the timers; abandonUpdate
// stops them when the owner goes away.
void startTimers(UpdateState& state, UpdateOwner& owner) {
    owner.loop->setTimer(kTimerUpdateLimit, kUpdateLimitMs,
                         [&state, &owner](int id) { updateTimerTick(state, owner, id); });
    owner.loop->setTimer(kTimerUpdateStep, kUpdateStepMs,
                         [&state, &owner](int id) { updateTimerTick(state, owner, id); });
}

void forgetPending(UpdateState& state) {
    state.pendingPackage = {};
    state.pendingLength = 0;
}

// The programmer did not come back (or the time is up): the update ends.
void failUpdate(UpdateState& state, UpdateOwner& owner) {
    forgetPending(state);
    // A job still sending keeps the port until its end clears the busy flag:
    // clearing it now would let the window use the port beside the job.
    const bool jobRunning = state.updateStep == 9 && ownerBusy(owner);
    if (!jobRunning && owner.clearBusy) owner.clearBusy();
    state.updateStep = 0;
    logText(owner, "编程器无反应!!");
    logText(owner, "固件升级失败!!");
    // Only the limit timer stops here; the step timer stops itself on its next tick, since the
    // step is now 0.
    owner.loop->killTimer(kTimerUpdateLimit);
    if (owner.ended) owner.ended(false);
}

// Steps 1 and 9 (after the job): waits until the programmer leaves the bus.
void waitForLeaving(UpdateState& state, UpdateOwner& owner, int nextStep) {
    link::UsbPort* port = currentPort(owner);
    // A programmer still present keeps the step, so the check repeats next tick; with no current
    // port it counts as gone.
    if (port && port->isPresent() != 0) return;
    state.updateStep = nextStep;
    if (owner.releasePort) owner.releasePort();
}

// The index of the first listed programmer with the stored 12-byte id, -1
// when none has it. Walks at most `count` nodes.
int findStored(const DevNode* head, int count, const uint8_t* storedId) {
    int index = 0;
    // Nodes without a record are skipped; count bounds the walk even when the list is longer.
    for (const DevNode* node = head; node && index < count; node = node->next, ++index) {
        if (node->record && std::memcmp(node->record, storedId, kUniqueIdLength) == 0) return index;
    }
    return -1;
}

// Steps 8 and 12: find the programmer again by its id and reopen it.
void findAgain(UpdateState& state, UpdateOwner& owner) {
    // A port still open is closed first and the step is left unchanged, so the search happens on
    // the next tick.
    if (currentPort(owner)) {
        if (owner.releasePort) owner.releasePort();
        logText(owner, "close dev 2");
        return;
    }
    DevNode* head = nullptr;
    const int count = owner.getOnlineDevList ? owner.getOnlineDevList(&head) : 0;
    const int index = count > 0 && head ? findStored(head, count, owner.storedId) : -1;
    DevNode* node = nullptr;
    if (index >= 0 && owner.getDevFromDevList) node = owner.getDevFromDevList(head, index);
    if (!node) {
        if (head && owner.freeDevList) owner.freeDevList(head);
        failUpdate(state, owner);
        return;
    }
    const int step = state.updateStep;
    if (owner.adoptPort) owner.adoptPort(node, step);

    if (step == 8) {
        logText(owner, kInitText);
        std::vector<uint8_t> package = std::move(state.pendingPackage);
        forgetPending(state);
        // The step becomes 9 before the launch, so a failed launch reaches failUpdate at step 9,
        // which clears the busy flag unless it is set.
        state.updateStep = 9;
        if (!owner.launchJob || !owner.launchJob(std::move(package), state.pendingJobType))
            failUpdate(state, owner);
        return;
    }
    // Step 12: the programmer is back on its new firmware, so both timers stop and the run ends as
    // completed.
    owner.loop->killTimer(kTimerUpdateLimit);
    owner.loop->killTimer(kTimerUpdateStep);
    if (owner.clearBusy) owner.clearBusy();
    state.updateStep = 0;
    logText(owner, "固件升级完成!!");
    if (owner.ended) owner.ended(true);
}

}  // namespace

int startUpdate(UpdateState& state, UpdateOwner& owner, std::vector<uint8_t>&& package,
                uint32_t jobType) {
    link::UsbPort* port = currentPort(owner);
    if (!port) return UpdateNotStarted;
    // Reply 189 sends now from step 9, 190 parks the package for step 8; any other reply fails
    // without starting timers and leaves the package with the caller.
    const int reply = link::portCommand(*port, kCmdUpdateEntry, 0);
    if (reply == kEntryUpdateNow) {
        startTimers(state, owner);
        state.updateStep = 9;
        forgetPending(state);
        logText(owner, kInitText);
        if (owner.launchJob && owner.launchJob(std::move(package), jobType))
            return UpdateJobLaunched;
        // failUpdate stops only the limit timer, so the step timer is killed here.
        owner.loop->killTimer(kTimerUpdateStep);
        failUpdate(state, owner);
        return UpdateNotStarted;
    }
    if (reply == kEntryRestarts) {
        startTimers(state, owner);
        logText(owner, "等待编程器进入固件升级...");
        state.updateStep = 1;
        state.pendingLength = uint32_t(package.size());
        state.pendingPackage = std::move(package);
        state.pendingJobType = jobType;
        return UpdateWaitingRestart;
    }
    logText(owner, "编程器无反应!!");
    logText(owner, "固件升级失败!!");
    return UpdateNotStarted;
}

void updateTimerTick(UpdateState& state, UpdateOwner& owner, int timerId) {
    if (timerId == kTimerUpdateLimit) {
        owner.loop->killTimer(kTimerUpdateLimit);
        forgetPending(state);
        // An update already over needs no failure report.
        if (state.updateStep == 0) return;
        failUpdate(state, owner);
        return;
    }
    if (timerId != kTimerUpdateStep) return;
    switch (state.updateStep) {
        case 0:
            owner.loop->killTimer(kTimerUpdateStep);
            break;
        case 1:
            waitForLeaving(state, owner, 2);
            break;
        case 9:
            // Step 9 holds while the owner's busy flag shows the job still sending.
            if (!ownerBusy(owner)) waitForLeaving(state, owner, 10);
            break;
        case 8:
        case 12:
            findAgain(state, owner);
            break;
        // One step per tick: from step 2 to step 8 takes six ticks (about six seconds), from 10 to
        // 12 two.
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 10:
        case 11:
            ++state.updateStep;
            break;
        default:  // no step of the machine
            failUpdate(state, owner);
            break;
    }
}

// Unlike failUpdate, this calls neither clearBusy nor ended, and it tolerates a null loop.
void abandonUpdate(UpdateState& state, UpdateOwner& owner) {
    if (owner.loop) {
        owner.loop->killTimer(kTimerUpdateLimit);
        owner.loop->killTimer(kTimerUpdateStep);
    }
    forgetPending(state);
    state.updateStep = 0;
}

}  // namespace bx::firmware
