// Polling a short while before a blocking read. In a transfer whose peer
// answers within microseconds, most of a blocking read's time goes into
// waking the reading thread up again: tens of microseconds when the peer
// runs on another, idle processor (more in a virtual machine), against a
// few for the exchange itself. A reader with a BriefPoll tries its read
// without waiting for a short while first, offering the processor to other
// threads between tries (a peer on the same processor answers then), and
// blocks only when nothing came. When the peer is slower than that, or
// other programs keep the processor, polling pauses after a few misses, for
// longer each time a later try misses again.
#pragma once

#include <cstdint>

namespace bx {

class BriefPoll {
  public:
    // How long one wait polls.
    static constexpr int64_t kPollUs = 50;
    // Polls in a row that end without data before polling pauses.
    static constexpr int kMaxMisses = 2;
    // Waits without polling after that: the first pause, and the longest
    // that repeated misses after pauses double it to.
    static constexpr int kFirstPause = 64;
    static constexpr int kLongestPause = 1024;

    // A new wait begins: true when it polls first.
    bool start();
    // While polling, after a try found nothing: offers the processor once;
    // true while the poll time lasts. Once it returns false the caller blocks.
    bool again();
    // The wait ends: hit tells whether its data came while polling.
    void finish(bool hit);

  private:
    int64_t untilUs_ = 0;
    int misses_ = 0;
    int pause_ = kFirstPause;  // length of the next pause
    int paused_ = 0;           // waits left without polling
    bool polling_ = false;     // the current wait polled
};

}  // namespace bx
