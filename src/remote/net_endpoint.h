// One IPv4 UDP endpoint: a datagram socket, the address the last datagram
// came from (the destination of reply), and an optional receiver thread that
// hands every datagram to the window thread (message bx::MsgNetwork).
//
// Delivery: the receiver thread posts MsgNetwork and waits until the window
// thread has handled it (or the receiver is stopped), so it reads nothing
// while a handler runs and a handler may read further datagrams itself with
// receive(). Install the window's handler with setNetworkHandler(); it drops
// deliveries of receivers stopped meanwhile. Stopping a receiver never waits
// for the window thread, so stopReceiver() and close() may be called from
// any thread, also from inside the handler of that endpoint's datagram.
//
// All operations are for one owning thread (the window thread) except
// receive(), which the single reader of the socket uses: the receiver thread,
// or while it is stopped a job's worker, or the window thread from inside
// the handler.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/brief_poll.h"

namespace bx {
class WindowLoop;
}

namespace bx::remote {

constexpr uint16_t kDiscoveryPort = 7730;
constexpr uint16_t kSessionPort = 7731;
// The largest datagram a receiver delivers; longer ones are dropped.
constexpr int kMaxDatagram = 1024;

// An IPv4 address and port, both in host byte order.
struct NetAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator==(const NetAddress&) const = default;
};

// Dotted decimal without leading zeros ("192.168.1.20").
std::string dottedAddress(uint32_t ip);
// Parses dotted decimal IPv4 text (blanks around the groups and a final
// carriage return are allowed); false for anything else.
bool parseDottedAddress(std::string_view text, uint32_t* ip);

class NetEndpoint;

// What a receiver hands the window thread with MsgNetwork.
struct NetDatagram {
    NetEndpoint* endpoint = nullptr;
    const uint8_t* data = nullptr;
    int length = 0;
    NetAddress from;
};
using NetHandler = std::function<void(const NetDatagram&)>;

// Installs the window's handler of MsgNetwork on loop (replacing any other).
void setNetworkHandler(WindowLoop& loop, NetHandler handler);

enum ReceiverState : int { ReceiverStopped = 0, ReceiverStopping = 1, ReceiverRunning = 2 };

class NetEndpoint {
  public:
    NetEndpoint() = default;
    ~NetEndpoint();
    NetEndpoint(const NetEndpoint&) = delete;
    NetEndpoint& operator=(const NetEndpoint&) = delete;

    // Closes an old socket; opens one bound to any interface at port (0: a
    // port the system chooses). 1 when bound, 0 when not (the endpoint then
    // has no socket).
    int open(uint16_t port);
    // Sends to ip:port, which becomes the reply address; creates an unbound
    // socket first when there is none. 1 when sent, 0 when not.
    int sendTo(uint32_t ip, uint16_t port, const uint8_t* data, int length);
    int sendToText(std::string_view dotted, uint16_t port, const uint8_t* data, int length);
    // Broadcasts to 255.255.255.255:port and to the directed broadcast
    // address of every up IPv4 interface that has one; the reply address
    // becomes 255.255.255.255:port. 1 when at least one send went out.
    int broadcast(uint16_t port, const uint8_t* data, int length);
    // Sends to the reply address; 0 when there is no socket or nowhere to
    // send, else 1 when sent.
    int reply(const uint8_t* data, int length);
    // Reads one datagram, waiting at most timeoutMs (negative: no limit).
    // The sender becomes the reply address (unless the endpoint is locked to
    // its peer, see lockToPeer). A datagram longer than capacity is cut to
    // capacity. Returns the length, 0 on time-out, -1 without a socket or
    // on failure. *from (when given) receives the sender.
    int receive(uint8_t* buffer, int capacity, int timeoutMs, NetAddress* from = nullptr);

    // From now on only datagrams from peer (address and port) are taken;
    // all others are dropped and leave the reply address alone. The reply
    // address becomes peer. close() ends the lock.
    void lockToPeer(const NetAddress& peer);
    bool lockedToPeer() const { return locked_; }

    // Starts the receiver thread: opens port first when there is no socket
    // (an existing socket is kept, bound or not). Nothing when running.
    // Datagrams go to window as MsgNetwork.
    void startReceiver(uint16_t port, WindowLoop& window);
    // Stops the receiver thread; the socket stays open. A datagram posted to
    // the window but not yet handled is dropped. Returns at once when called
    // from the handler of this endpoint's datagram (the thread then leaves
    // as soon as that handler returns).
    void stopReceiver();
    int receiverState() const;
    // Takes the next datagram from the running receiver instead of letting
    // it go to the window: one already posted but not yet handled, else the
    // next that arrives within timeoutMs. 0 when the receiver is not running
    // or on time-out, else the length (cut to capacity).
    int readThroughReceiver(uint8_t* buffer, int capacity, int timeoutMs);

    // 1 when the reply address is one of this host's IPv4 addresses, else 0.
    // The interface list (own addresses, broadcast addresses) is read when
    // the socket is made, in the network namespace the socket belongs to,
    // and kept until close.
    int isFromSelf();
    // Stops the receiver, closes the socket, forgets the reply address, the
    // peer lock and the address list.
    void close();

    bool hasSocket() const { return fd_ >= 0; }
    NetAddress peerAddress() const { return peer_; }
    void setPeerAddress(const NetAddress& peer) { peer_ = peer; }
    // The bound (or system-chosen) local port, 0 without a socket.
    uint16_t localPort() const;

    struct Receiver;  // the receiver thread's shared state

  private:
    bool ensureSocket();
    bool setReadTimeout(int ms);
    int sendRaw(const NetAddress& to, const uint8_t* data, int length);

    int fd_ = -1;
    int readTimeoutMs_ = -1;  // the socket's read time-out as last set
    BriefPoll poll_;          // receive's polling before it blocks
    NetAddress peer_;
    bool locked_ = false;
    NetAddress lockedPeer_;
    void readInterfaces();
    std::vector<uint32_t> own_;
    std::vector<uint32_t> broadcasts_;
    std::shared_ptr<Receiver> receiver_;
};

// This host's IPv4 addresses, and the directed broadcast addresses of its up
// interfaces (host byte order).
std::vector<uint32_t> ownAddresses();
std::vector<uint32_t> interfaceBroadcasts();

}  // namespace bx::remote
