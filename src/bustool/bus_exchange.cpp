/*
 * Runs each bus exchange on a thread of its own and lets the window thread wait for it. start
 * joins any earlier thread, marks the exchange busy and starts a thread that writes, reads and
 * then sends MsgBusDone. finish pumps window messages until busy is cleared, then joins.
 */
#include "bustool/bus_exchange.h"

#include <algorithm>
#include <chrono>

namespace bx::bus {

ExchangeRunner::~ExchangeRunner() {
    if (thread_.joinable()) thread_.join();
}

void ExchangeRunner::start(BusExchange& ex) {
    if (thread_.joinable()) thread_.join();  // the last one has handed over already
    ex.busy = true;
    ex.portLost = false;
    thread_ = std::thread([this, &ex] {
        SerialPort& port = *ex.port;
        port.write(ex.request.data(), ex.requestLength, kWriteTimeoutMs);
        const size_t want = std::min(ex.answerLength, ex.answer.size());
        // A port lost during the write skips the read and reports zero bytes.
        ex.answerLength = port.lost() ? 0 : port.read(ex.answer.data(), want, ex.timeoutMs, false);
        ex.portLost = port.lost();
        loop_.send(MsgBusDone, 0, 0);
    });
}

void ExchangeRunner::finish(BusExchange& ex) {
    while (ex.busy) {
        loop_.processPending();
        if (ex.busy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (thread_.joinable()) thread_.join();
}

}  // namespace bx::bus
