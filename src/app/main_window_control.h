// Operation control of the main window: connecting and disconnecting the
// local programmer (main_window_connect.cpp), transfer jobs and their
// messages (main_window_jobs.cpp), the window's own timers
// (main_window_timers.cpp) and its keyboard and mouse filter
// (main_window_keys.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog.h"

namespace bx::app {

class MainWindow;

constexpr unsigned kBlinkPeriodMs = 500;  // timer 201
constexpr unsigned kF12HoldMs = 5000;     // timer 601: how long F12 must be held

// Registers the commands 32771 (connect) and 32774 (about) and the handler of
// the job messages; the constructor calls it.
void installOperationControl(MainWindow& window);
// The destructor's counterpart: lets a running job finish, then removes the
// job message handler and stops the timers.
void uninstallOperationControl(MainWindow& window);

// --- Connecting ---
// The connect button: refusals while busy, searching or updating; else
// disconnects a connected programmer or connects one (the selection dialog
// when several answer), shows its identification and information.
void connectOrDisconnect(MainWindow& window);
// Logs the information block of an 84-byte information record.
void showInfo(MainWindow& window, const uint8_t* record);
// The log line telling why Parlink left a programmer out, empty when it
// left none out (a USB programmer without access asks for the udev rule).
std::string leftOutNote(std::string_view problem);

// --- Jobs ---
// Starts a USB transfer job on the connected programmer and marks the window
// busy. False, with busy unchanged and the buffer still the caller's, when no
// programmer is connected, another job runs or the job could not be set up.
bool startPortJob(MainWindow& window, std::vector<uint8_t>&& buffer, uint32_t jobType);
// Marks the window busy with a job of this type (local or sent to a remote
// client): the progress bar starts empty, the status names the operation.
void markJobStarted(MainWindow& window, uint32_t jobType);
// The status line's name of a job type's operation.
std::string jobStatusText(uint32_t jobType);
// A job message (bx::MsgJob): kind and value as the job sent them.
intptr_t handleJobMessage(MainWindow& window, uintptr_t kind, intptr_t value);
// Lets a running job finish (its messages are handled meanwhile) and waits
// for its thread: the window must not go while a job uses it.
void finishJobs(MainWindow& window);

// --- Timers ---
void presenceTick(MainWindow& window);  // timer 401
void blinkTick(MainWindow& window);     // timer 201
void f12Tick(MainWindow& window);       // timer 601

// --- Keyboard and mouse ---
// Key down/up and right button events before the dialog's own processing;
// true when consumed.
bool filterInput(MainWindow& window, const ui::Event& event);

}  // namespace bx::app
