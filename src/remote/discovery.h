// Finding clients on the network: the search (five broadcasts 5 s apart,
// over after 25 s), collecting the answers into the found-client list,
// answering other PCs' searches and announcing to a configured server. Runs
// on the window thread over the discovery endpoint; what the operator sees
// (log lines, the list window, the status) goes through the hooks.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/net_endpoint.h"

namespace bx {
class WindowLoop;
}

namespace bx::remote {

constexpr int kTimerSearch = 301;
constexpr unsigned kSearchPeriodMs = 5000;
constexpr int kSearchBroadcasts = 5;
constexpr int kSearchOver = 6;  // searchCount once the search ended with results
constexpr int kFoundBySearch = 185;
constexpr int kFoundByAnnounce = 184;

struct FoundClient {
    NetAddress address;  // the sender of the reply or announcement
    int how = kFoundBySearch;
    std::string name;  // UTF-8, at most kMaxClientNameBytes in GBK
};

struct DiscoveryHooks {
    std::function<void(std::string_view)> log;
    // The first client of a search arrived: empty the list window and show it.
    std::function<void()> showList;
    // A client was appended to the list (its row number counts from 1).
    std::function<void(const FoundClient&, int number)> addRow;
    // The search ended with results: the list's "stop" button goes grey.
    std::function<void()> searchEnded;
    // The list was dropped (cancel, or nothing found): hide the list window.
    std::function<void()> hideList;
    // searchCount changed in a way the window's state shows.
    std::function<void()> refresh;
};

class Discovery {
  public:
    // searchCount: where the search state lives (the main window keeps it
    // among its own fields); null: inside this object.
    Discovery(WindowLoop& loop, NetEndpoint& endpoint, DiscoveryHooks hooks,
              int* searchCount = nullptr);
    ~Discovery();
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    int searchCount() const { return searchCount_; }
    bool searching() const { return searchCount_ >= 1 && searchCount_ <= kSearchBroadcasts; }
    const std::vector<FoundClient>& found() const { return found_; }
    // Hands the list over (the connect step keeps what it chooses) and
    // forgets it here; searchCount is the caller's to set after that.
    std::vector<FoundClient> takeFound();
    void setSearchCount(int count) { searchCount_ = count; }

    // The remote button with no search running: the first broadcast and
    // timer 301.
    void startSearch();
    // The remote button during a search or over its results: all dropped.
    void cancelSearch();
    // The list window's stop button: the search ends now as it ends after
    // 25 s; the clients found so far stay in the list.
    void stopSearchKeepingList();

    // A datagram on the discovery endpoint while the remote state is idle:
    // collected during a search, answered otherwise. True when it was used.
    bool handleDatagram(const NetDatagram& datagram, std::string_view ownName);
    // Timer 401 while the remote state is idle: the announcement to the
    // configured server (dotted text; nothing when empty or no search may run).
    void announce(std::string_view serverAddress, std::string_view ownName);

  private:
    void onSearchTimer();
    void endSearch();
    void broadcastSearch();
    void log(std::string_view text) {
        if (hooks_.log) hooks_.log(text);
    }
    void refresh() {
        if (hooks_.refresh) hooks_.refresh();
    }

    WindowLoop& loop_;
    NetEndpoint& endpoint_;
    DiscoveryHooks hooks_;
    int ownCount_ = 0;
    int& searchCount_;
    std::vector<FoundClient> found_;
};

}  // namespace bx::remote
