/*
 * Provides a monotonic millisecond tick from steady_clock and a local calendar time. A replaceable
 * source can supply that time, and a mutex guards the source.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace bx {

namespace {

std::mutex sourceMutex;
std::function<LocalTime()>& source() {
    static std::function<LocalTime()> fn;
    return fn;
}

LocalTime systemLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return t;
}

}  // namespace

uint64_t steadyTickMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

LocalTime localTimeNow() {
    std::function<LocalTime()> fn;
    {
        std::lock_guard lock(sourceMutex);
        // The source is copied under the lock and called outside it. A slow source therefore
        // cannot hold up setters, and a source that calls setLocalTimeSource cannot deadlock.
        fn = source();
    }
    return fn ? fn() : systemLocalTime();
}

void setLocalTimeSource(std::function<LocalTime()> fn) {
    std::lock_guard lock(sourceMutex);
    source() = std::move(fn);
}

}  // namespace bx
