/*
 * Keeps the first problem text and a count of all problems since the last clear, all under one
 * mutex, so any thread may report or read them. ParlinkLastProblem hands the report to C callers,
 * and with null text or capacity ≤ 0 it only returns the full length.
 */
#include "usb/last_problem.h"

#include <cstring>
#include <mutex>

#include "usb/parlink.h"

namespace bx::usb {

namespace {

std::mutex gMutex;
std::string gFirst;
int gCount = 0;

}  // namespace

void clearProblems() {
    std::lock_guard lock(gMutex);
    gFirst.clear();
    gCount = 0;
}

void addProblem(const std::string& text) {
    std::lock_guard lock(gMutex);
    // The post-increment tests the old count, so only the first text is kept and later ones only
    // raise the count.
    if (gCount++ == 0) gFirst = text;
}

std::string lastProblem() {
    std::lock_guard lock(gMutex);
    if (gCount == 0) return {};
    if (gCount == 1) return gFirst;
    return gFirst + " (and " + std::to_string(gCount - 1) + " more)";
}

}  // namespace bx::usb

extern "C" int ParlinkLastProblem(char* text, int capacity) {
    std::string problem = bx::usb::lastProblem();
    if (!text || capacity <= 0) return int(problem.size());
    // At most capacity-1 bytes leave room for the NUL; for "abcé" and capacity 5, n=4 lands on é's
    // second byte and backs off to 3, copying "abc".
    size_t n = problem.size() < size_t(capacity - 1) ? problem.size() : size_t(capacity - 1);
    // Never cut a character in two.
    while (n > 0 && n < problem.size() && (uint8_t(problem[n]) & 0xC0) == 0x80) --n;
    std::memcpy(text, problem.data(), n);
    text[n] = 0;
    return int(n);
}
