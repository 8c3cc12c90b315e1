/*
 * Builds and drives the list of programmers on the network and the remote button. installRemote
 * creates the layer, the discovery object (given the window's searchCount to update) and the
 * button command; startRemote follows it, creating the hidden list window, routing network
 * datagrams and opening the discovery receiver. While idle, datagrams go to discovery first, and
 * anything it does not take goes to the session's hook. The list's OK or Cancel ends in
 * listChoice, which empties the found list and either hands one client to the connect hook or
 * returns to idle.
 */
#include "app/main_window_remote.h"

#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "app/main_window_template.h"

namespace bx::app {

using ui::ControlKind;

ui::DialogTemplate networkListTemplate() {
    ui::DialogTemplate t;
    t.id = kListDialog;
    t.caption = "网络上的编程器列表";
    t.cx = 320;
    t.cy = 166;
    t.controls = {
        {kListControl, ControlKind::ListView, "", 7, 7, 306, 128,
         ui::StyleGridLines | ui::StyleFullRowSelect},
        {kListStopButton, ControlKind::Button, "停止搜索", 7, 144, 56, 15},
        {ui::IdOk, ControlKind::Button, "确认", 196, 144, 56, 15, ui::StyleDefault},
        {ui::IdCancel, ControlKind::Button, "取消", 257, 144, 56, 15},
    };
    return t;
}

namespace {

// Requires installRemote to have created the layer.
RemoteLayer& layer(MainWindow& w) {
    return *w.remoteLayer;
}

void hideList(MainWindow& w) {
    if (ui::Dialog* list = layer(w).listWindow.get()) list->setVisible(false);
}

void onListEvent(MainWindow& w, const ui::Event& e) {
    if (e.kind != ui::EventKind::Command) return;
    ui::Dialog& list = *layer(w).listWindow;
    switch (e.id) {
        case ui::IdOk:
            list.setVisible(false);
            // listChoice treats any row outside the found list as a cancel.
            listChoice(w, list.selectedRow(kListControl));
            break;
        case ui::IdCancel:
            list.setVisible(false);
            listChoice(w, -1);
            break;
        case kListStopButton:
            // Ends the search without clearing the rows already shown.
            layer(w).discovery->stopSearchKeepingList();
            break;
        default:
            break;
    }
}

remote::DiscoveryHooks discoveryHooks(MainWindow& w) {
    remote::DiscoveryHooks hooks;
    hooks.log = [&w](std::string_view text) { w.logLine(text); };
    // Each new search starts from an empty list with its stop button enabled; searchEnded greys
    // the button again.
    hooks.showList = [&w] {
        ui::Dialog* list = layer(w).listWindow.get();
        if (!list) return;
        list->clearRows(kListControl);
        list->setEnabled(kListStopButton, true);
        list->setVisible(true);
        list->bringToFront();
    };
    // Cells follow the column order set in startRemote: number, dotted IP, customer name and a
    // remark of "--".
    hooks.addRow = [&w](const remote::FoundClient& c, int number) {
        if (ui::Dialog* list = layer(w).listWindow.get())
            list->addRow(kListControl, {std::to_string(number), remote::dottedAddress(c.address.ip),
                                        c.name, "--"});
    };
    hooks.searchEnded = [&w] {
        if (ui::Dialog* list = layer(w).listWindow.get()) list->setEnabled(kListStopButton, false);
    };
    hooks.hideList = [&w] { hideList(w); };
    hooks.refresh = [&w] { w.refreshState(); };
    return hooks;
}

void onDatagram(MainWindow& w, const remote::NetDatagram& d) {
    RemoteLayer& r = layer(w);
    // Discovery sees only discovery-endpoint datagrams while no session or pending connection
    // exists; whatever it does not take, and every other datagram, goes to the session hook when
    // one is set.
    if (w.remoteState == RemoteIdle && d.endpoint == &r.discoveryEndpoint &&
        r.discovery->handleDatagram(d, w.remote.customerName))
        return;
    if (r.datagram) r.datagram(d);
}

}  // namespace

void installRemote(MainWindow& w) {
    w.remoteLayer = std::make_unique<RemoteLayer>();
    RemoteLayer& r = *w.remoteLayer;
    // Discovery holds a pointer to searchCount, so the window's search state changes outside this
    // file.
    r.discovery = std::make_unique<remote::Discovery>(w.loop(), r.discoveryEndpoint,
                                                      discoveryHooks(w), &w.searchCount);
    r.jobContext.endpoint = &r.sessionEndpoint;
    r.jobContext.window = &w.loop();
    w.commands[kCmdRemote] = [&w] { remoteButton(w); };
    w.hooks.presenceTick = [&w] {
        if (w.remoteState == RemoteIdle)
            layer(w).discovery->announce(w.remote.address, w.remote.customerName);
    };
}

void startRemote(MainWindow& w) {
    RemoteLayer& r = layer(w);
    if (ui::Backend* backend = w.context().backend) {
        r.listWindow = backend->createDialog(networkListTemplate(), &w.dialog());
        ui::Dialog& list = *r.listWindow;
        list.setColumns(kListControl,
                        {{"编号", 50}, {"远程IP", 120}, {"客户名称", 180}, {"备注", 100}});
        // The close box and Escape come as "取消" (the dialog's own processing).
        list.setEventHandler([&w](const ui::Event& e) {
            onListEvent(w, e);
            // Commands are reported as handled; every other event is left to the dialog.
            return e.kind == ui::EventKind::Command;
        });
    }
    remote::setNetworkHandler(w.loop(), [&w](const remote::NetDatagram& d) { onDatagram(w, d); });
    // Without the port (another program holds it) the window runs on
    // without network functions.
    r.discoveryEndpoint.startReceiver(remote::kDiscoveryPort, w.loop());
}

void stopRemote(MainWindow& w) {
    if (!w.remoteLayer) return;
    RemoteLayer& r = *w.remoteLayer;
    // The session stops before the endpoints it uses are closed.
    stopSession(w);
    w.loop().killTimer(kTimerRemoteBlink);
    r.discovery.reset();
    r.discoveryEndpoint.close();
    r.sessionEndpoint.close();
    w.loop().setHandler(MsgNetwork, {});
    // The handler captures the window, so it is dropped before the list window goes.
    if (r.listWindow) r.listWindow->setEventHandler({});
    r.listWindow.reset();
}

void remoteButton(MainWindow& w) {
    RemoteLayer& r = layer(w);
    if (w.busy) {
        w.logLine("等待操作完成!!");
        return;
    }
    // A locally connected programmer blocks a search or a session unless this window is a client.
    if (w.port && w.remoteState != RemoteClient) {
        w.logLine("请先断开本地连接的编程器!!");
        return;
    }
    if (w.remoteState != RemoteIdle) {
        if (r.sessionButton) r.sessionButton();
        return;
    }
    // A count of zero starts a search and the blink timer; any other count means a search runs,
    // and it is cancelled.
    if (w.searchCount == 0) {
        r.discovery->startSearch();
        w.loop().setTimer(kTimerRemoteBlink, kRemoteBlinkMs, [&w](int) { remoteBlinkTick(w); });
    } else {
        r.discovery->cancelSearch();
    }
    w.refreshState();
}

void listChoice(MainWindow& w, int index) {
    RemoteLayer& r = layer(w);
    // The search timer is stopped only while broadcasting goes on; searchCount is zeroed either
    // way.
    if (r.discovery->searching()) w.loop().killTimer(remote::kTimerSearch);
    w.searchCount = 0;
    std::vector<remote::FoundClient> found = r.discovery->takeFound();
    const int entries = int(found.size());
    // Any index outside the taken list cancels: with 3 entries, both -1 and 3 return to idle.
    if (index < 0 || index >= entries) {
        w.remoteState = RemoteIdle;
        w.refreshState();
        w.logLine("取消连接");
        return;
    }
    // Without a connect hook the choice ends here, with the entries already dropped.
    if (r.connect) r.connect(found[size_t(index)], entries);
    w.refreshState();
}

void remoteBlinkTick(MainWindow& w) {
    // No tick changes anything while the left button is down.
    if (ui::Backend* backend = w.context().backend; backend && backend->leftButtonDown()) return;
    const bool searching = w.searchCount >= 1 && w.searchCount <= remote::kSearchBroadcasts;
    // Idle with no search: the timer stops itself and the plain image returns.
    if (w.remoteState == RemoteIdle && w.searchCount == 0) {
        w.loop().killTimer(kTimerRemoteBlink);
        w.dialog().setToolImage(kToolbar, kCmdRemote, kImgRemote);
        return;
    }
    const int current = w.dialog().toolImage(kToolbar, kCmdRemote);
    // A search alternates the blink image with the plain one, and a session or pending connection
    // alternates it with the busy one: if a search tick finds kImgRemoteBlinkOn it sets
    // kImgRemote. An idle window whose count is above kSearchBroadcasts keeps its image.
    const int other = searching ? kImgRemote : kImgRemoteBusy;
    if (searching || w.remoteState != RemoteIdle)
        w.dialog().setToolImage(kToolbar, kCmdRemote,
                                current == kImgRemoteBlinkOn ? other : kImgRemoteBlinkOn);
}

}  // namespace bx::app
