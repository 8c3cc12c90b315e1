// The one exchange on the bus in flight: a short-lived thread writes the
// request, reads the answer and hands it to the window thread with the
// synchronous message MsgBusDone, so the window never reads the answer
// buffer while the thread fills it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "bustool/bus_frame.h"
#include "bustool/serial_port.h"
#include "platform/window_loop.h"

namespace bx::bus {

constexpr unsigned MsgBusDone = MsgJob;  // exchange thread → window
constexpr int kWriteTimeoutMs = 1000;

struct BusExchange {
    SerialPort* port = nullptr;
    std::array<uint8_t, kMaxFrame> request{};
    size_t requestLength = 0;
    std::array<uint8_t, kAnswerCapacity> answer{};
    size_t answerLength = 0;  // bytes expected; bytes received once done
    int timeoutMs = 3000;
    uint8_t command = 0;
    bool busy = false;      // from the start until the window handled the answer
    bool portLost = false;  // the device went away during the exchange
};

// Runs exchanges for one window. The thread of the previous exchange is
// joined before the next starts and when the runner ends; the owner pumps
// messages (WindowLoop::processPending) while waiting for a busy exchange.
class ExchangeRunner {
  public:
    explicit ExchangeRunner(WindowLoop& loop) : loop_(loop) {}
    ~ExchangeRunner();

    // Starts the thread for `ex` (request, expected length and time-out set).
    void start(BusExchange& ex);
    // Window thread: handles messages until `ex` is no longer busy, then joins.
    void finish(BusExchange& ex);

  private:
    WindowLoop& loop_;
    std::thread thread_;
};

}  // namespace bx::bus
