/*
 * Drives the search state held in searchCount: 0 is idle, 1 to kSearchBroadcasts counts the
 * broadcasts of a running search, and kSearchOver marks a search that ended with results.
 * startSearch broadcasts once and arms a periodic timer whose ticks rebroadcast until the count
 * passes the limit. endSearch then keeps or drops the list. handleDatagram collects replies and
 * announcements while searching and answers other machines' requests when idle or over. announce
 * sends only when idle, and the hooks carry every visible change.
 */
#include "remote/discovery.h"

#include "platform/window_loop.h"
#include "remote/peer_messages.h"

namespace bx::remote {

namespace {

constexpr const char* kTextSearching = "在网络中搜索编程器...";
constexpr const char* kTextSearchOver = "搜索结束!!";
constexpr const char* kTextNoneFound = "未搜到编程器!!";
constexpr const char* kTextSearchCancelled = "取消搜索...";

}  // namespace

// The count reference binds to the caller's int when given, so the window and this object read and
// write one state; otherwise it binds to ownCount_.
Discovery::Discovery(WindowLoop& loop, NetEndpoint& endpoint, DiscoveryHooks hooks,
                     int* searchCount)
    : loop_(loop),
      endpoint_(endpoint),
      hooks_(std::move(hooks)),
      searchCount_(searchCount ? *searchCount : ownCount_) {}

// The timer callback captures this, so it is killed before the object goes away.
Discovery::~Discovery() {
    loop_.killTimer(kTimerSearch);
}

// A moved-from vector is only valid, not known to be empty; the clear makes it empty.
std::vector<FoundClient> Discovery::takeFound() {
    std::vector<FoundClient> out = std::move(found_);
    found_.clear();
    return out;
}

void Discovery::broadcastSearch() {
    const Bytes request = encodePeer(PeerKind::SearchRequest);
    endpoint_.broadcast(kDiscoveryPort, request.data(), int(request.size()));
}

void Discovery::startSearch() {
    found_.clear();
    // Count 1 stands for the broadcast sent below.
    searchCount_ = 1;
    loop_.setTimer(kTimerSearch, kSearchPeriodMs, [this](int) { onSearchTimer(); });
    log(kTextSearching);
    broadcastSearch();
}

// Trace: ticks at 5, 10, 15 and 20 s raise the count to 2 through 5 and rebroadcast. The tick at
// 25 s makes it 6, above 5, so the search ends after five broadcasts in all.
void Discovery::onSearchTimer() {
    ++searchCount_;
    if (searchCount_ <= kSearchBroadcasts) {
        broadcastSearch();
        return;
    }
    endSearch();
}

void Discovery::endSearch() {
    loop_.killTimer(kTimerSearch);
    // With results the count becomes kSearchOver, which keeps the list and lets handleDatagram
    // answer others. With none the count returns to idle and the list window is hidden.
    if (!found_.empty()) {
        searchCount_ = kSearchOver;
        log(kTextSearchOver);
        if (hooks_.searchEnded) hooks_.searchEnded();
        return;
    }
    searchCount_ = 0;
    if (hooks_.hideList) hooks_.hideList();
    refresh();
    log(kTextNoneFound);
}

// Works the same whether the search is running or already over: results are dropped and the count
// returns to idle.
void Discovery::cancelSearch() {
    searchCount_ = 0;
    loop_.killTimer(kTimerSearch);
    log(kTextSearchCancelled);
    found_.clear();
    if (hooks_.hideList) hooks_.hideList();
    refresh();
}

// Only a running search is ended; an idle or finished one is left alone.
void Discovery::stopSearchKeepingList() {
    if (searching()) endSearch();
}

bool Discovery::handleDatagram(const NetDatagram& d, std::string_view ownName) {
    std::optional<PeerMessage> m = parsePeer(d.data, d.length);
    if (!m) return false;
    // While searching, only replies and announcements are collected; other kinds are reported
    // unused.
    if (searching()) {
        if (m->kind != PeerKind::SearchReply && m->kind != PeerKind::Announce) return false;
        FoundClient client{d.from,
                           m->kind == PeerKind::SearchReply ? kFoundBySearch : kFoundByAnnounce,
                           fitClientName(m->text())};
        // A duplicate is the same IP and name, with the port not compared. It can only be upgraded
        // to kFoundBySearch, never downgraded, and it adds no row.
        for (FoundClient& known : found_) {
            if (known.address.ip == client.address.ip && known.name == client.name) {
                // A search reply outranks an announcement.
                if (client.how == kFoundBySearch) known.how = kFoundBySearch;
                return true;
            }
        }
        found_.push_back(client);
        // The list window is shown only for the first client of a search, and rows are numbered
        // from 1.
        if (found_.size() == 1 && hooks_.showList) hooks_.showList();
        if (hooks_.addRow) hooks_.addRow(found_.back(), int(found_.size()));
        return true;
    }
    // Any count outside the running range other than 0 and kSearchOver, such as one set through
    // setSearchCount, keeps discovery from answering.
    if (searchCount_ != 0 && searchCount_ != kSearchOver) return false;
    if (m->kind != PeerKind::SearchRequest) return false;
    // A PC ignores its own broadcast.
    if (endpoint_.isFromSelf()) return false;
    // The reply goes to the endpoint's current peer, which the network handler sets to this
    // datagram's sender.
    const Bytes reply = encodePeerText(PeerKind::SearchReply, ownName);
    endpoint_.reply(reply.data(), int(reply.size()));
    return true;
}

void Discovery::announce(std::string_view serverAddress, std::string_view ownName) {
    // Nothing is sent during a search or while its results are shown.
    if (serverAddress.empty() || searchCount_ != 0) return;
    const Bytes message = encodePeerText(PeerKind::Announce, ownName);
    endpoint_.sendToText(serverAddress, kDiscoveryPort, message.data(), int(message.size()));
}

}  // namespace bx::remote
