// The main window's share of remote operation: the hidden list of
// programmers on the network (dialog 144), the discovery endpoint on UDP
// port 7730 with its receiver, the remote button's search and cancel with
// the search timer (301) and button blinking (302), answering searches and
// the announcement on every presence tick. The remote session builds on the
// hooks below (connecting, the session's datagrams, the session endpoint).
#pragma once

#include <functional>
#include <memory>

#include "app/main_window_session.h"
#include "remote/discovery.h"
#include "remote/net_endpoint.h"
#include "remote/net_job.h"
#include "ui/dialog.h"

namespace bx::app {

class MainWindow;

enum RemoteListId : int {
    kListDialog = 144,
    kListControl = 1074,
    kListStopButton = 3,
};

constexpr int kTimerRemoteBlink = 302;
constexpr unsigned kRemoteBlinkMs = 500;

ui::DialogTemplate networkListTemplate();

struct RemoteLayer {
    remote::NetEndpoint discoveryEndpoint;  // port 7730, receiver started at start-up
    remote::NetEndpoint sessionEndpoint;    // the remote session's
    remote::NetJobContext jobContext;       // reused by every network job
    std::unique_ptr<ui::Dialog> listWindow;
    std::unique_ptr<remote::Discovery> discovery;

    SessionState session;

    // --- For the remote session ---
    // The connect step with the client kept from the list (the search is
    // over, searchCount is 0, the other entries are gone) and how many
    // entries there were. Without it the choice ends there.
    std::function<void(const remote::FoundClient& chosen, int entries)> connect;
    // Datagrams the search did not take (any endpoint, any remote state).
    std::function<void(const remote::NetDatagram&)> datagram;
    // The remote button while a connection is pending or a session runs.
    std::function<void()> sessionButton;
};

// Constructor: the remote button's command and the announcement hook.
void installRemote(MainWindow& window);
// First showing: the hidden list window and the discovery endpoint.
void startRemote(MainWindow& window);
// Destructor: timers stopped, both endpoints closed, the list window gone.
void stopRemote(MainWindow& window);

// The remote button (32779).
void remoteButton(MainWindow& window);
// The list window's choice: index of the chosen row, -1 for none.
void listChoice(MainWindow& window, int index);
// Timer 302.
void remoteBlinkTick(MainWindow& window);

}  // namespace bx::app
