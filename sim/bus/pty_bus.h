// The simulated bus behind a pseudo-terminal: the host opens the terminal's
// path (or a symlink to it) as its serial port; a thread reads the frames the
// host writes and answers for the programmers of the BusModel, paced at the
// line speed so the host's time-outs are real.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bus/bus_programmer.h"

namespace bx::bussim {

class PtyBus {
  public:
    // baud 0: answers at once.
    explicit PtyBus(BusModel model, unsigned baud = 4800);
    ~PtyBus();
    PtyBus(const PtyBus&) = delete;
    PtyBus& operator=(const PtyBus&) = delete;

    // Creates the terminal (and the symlink `linkPath` to it, when given) and
    // starts answering. False with *error when that fails.
    bool start(std::string* error, const std::string& linkPath = {});
    // Stops answering, closes the terminal (the host's port then reports the
    // device gone) and removes the symlink.
    void stop();

    const std::string& path() const { return path_; }

    // Runs f on the programmers under the bus's lock (state as of now).
    template <class F>
    auto withModel(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(model_);
    }
    // Sees every complete request and the answer given (for bussim -v).
    void setTrace(std::function<void(const Bytes&, const std::optional<Bytes>&)> trace) {
        trace_ = std::move(trace);
    }

  private:
    void run();
    bool pause(unsigned ms);  // false when stopping

    BusModel model_;
    unsigned baud_;
    std::mutex mutex_;
    int master_ = -1;
    int slave_ = -1;  // kept open so the terminal lives between the host's opens
    int wake_[2] = {-1, -1};
    std::string path_, link_;
    std::thread thread_;
    std::function<void(const Bytes&, const std::optional<Bytes>&)> trace_;
};

}  // namespace bx::bussim
