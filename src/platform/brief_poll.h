// Polling a short while before a blocking read. In a transfer whose peer
// answers within microseconds, most of a blocking read's time goes into
// waking the reading thread up again: tens of microseconds when the peer
// runs on another, idle processor (more in a virtual machine), against a
// few for the exchange itself. A reader with a BriefPoll tries its read
// without waiting for a short while first, offering the processor to
// other threads between tries, and blocks only when nothing came. It stops
// polling when the peer keeps answering later than that, and tries again
// now and then.
#pragma once

#include <cstdint>

namespace bx {

class BriefPoll {
  public:
    // How long one wait polls.
    static constexpr int64_t kPollUs = 50;
    // Polls in a row that end without data before polling pauses, and the
    // number of waits it then pauses for.
    static constexpr int kMaxMisses = 4;
    static constexpr int kPauseWaits = 64;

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
    int paused_ = 0;        // waits left without polling
    bool polling_ = false;  // the current wait polled
};

}  // namespace bx
