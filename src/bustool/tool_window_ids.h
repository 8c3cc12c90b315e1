// Dialog and control numbers of Nelvo's window and its about box.
#pragma once

namespace bx::bus {

enum ToolWindowId : int {
    kToolDialog = 102,
    kAboutDialog = 100,
    kAboutCommand = 16,

    kLogEdit = 1000,
    kPortList = 1001,
    kProgramButton = 1002,
    kModelEdit = 1003,
    kFileEdit = 1004,
    kAddressEdit = 1005,
    kSetAddressButton = 1006,
    kUpdateValueEdit = 1007,
    kIdValueEdit = 1008,
    kUpdateIdButton = 1009,
    kIdLengthEdit = 1010,
    kIdAddressEdit = 1011,
    kSetIdButton = 1012,
    kOpenButton = 1013,
    kBroadcastCheck = 1014,
    kShowFramesCheck = 1015,
    kReadConfigButton = 1016,
    kCodeSumButton = 1017,
    kTargetSumButton = 1018,
    kClearIdButton = 1019,

    kAboutName = 1101,
    kAboutVersion = 1102,
    kAboutBuild = 1103,
};

// Window timers.
enum ToolTimer : int {
    kTimerReadFileName = 100,  // one shot after a configuration read
    kTimerStatusPoll = 101,    // status reads while programming is followed
};
constexpr unsigned kReadFileNameDelayMs = 100;
constexpr unsigned kStatusPollMs = 1000;

}  // namespace bx::bus
