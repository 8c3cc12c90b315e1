/*
 * Exercises HeadlessLoop, a message loop with a window thread that needs no real window. Message
 * tests register one handler per message id with setHandler. They deliver through send, which
 * blocks and returns the handler's result, or post, which only queues. Queued messages are handled
 * on the window thread by pump, pumpFor, runUntil or processPending, and in these tests the window
 * thread is the one that constructed the loop. Timer tests arm callbacks with setTimer and drive
 * them with advance, which moves a virtual millisecond clock read through tickMs; the real-time
 * calls wait on the wall clock and leave that clock alone. Every test builds its own loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/headless_loop.h"

namespace bx {
namespace {

constexpr unsigned kWait = 5000;  // real-time ceiling for cross-thread waits

TEST(WindowLoopSend, WorkerSendReturnsOnlyAfterWindowThreadHandledIt) {
    HeadlessLoop loop;
    std::thread::id handledOn;
    std::atomic<bool> handled{false};
    // The handler packs both arguments into its result so the worker can check they arrived: with
    // w = 4 and l = 2 it returns 4 * 10 + 2 = 42.
    loop.setHandler(MsgJob, [&](uintptr_t w, intptr_t l) {
        handledOn = std::this_thread::get_id();
        handled = true;
        return intptr_t(w * 10 + uintptr_t(l));
    });
    std::atomic<bool> returned{false};
    std::atomic<bool> handledBeforeReturn{false};
    intptr_t result = 0;
    // The worker records whether the handler had already run when send returned, which shows that
    // send waits for the handling and not just for the message to be queued.
    std::thread worker([&] {
        result = loop.send(MsgJob, 4, 2);
        handledBeforeReturn = handled.load();
        returned = true;
    });
    // Not pumped yet: the worker must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // After 50 ms without pumping, neither the return nor the handling may have happened, because
    // only the window thread's pumping runs the handler.
    EXPECT_FALSE(returned);
    EXPECT_FALSE(handled);
    // runUntil pumps on this thread until the predicate holds or kWait ms pass; it must succeed
    // here because the worker's send returns once its message is handled.
    EXPECT_TRUE(loop.runUntil([&] { return returned.load(); }, kWait));
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(handledBeforeReturn);
    // The handler ran on the test thread that owns the loop, not on the worker that sent.
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST(WindowLoopSend, SendFromWindowThreadRunsAtOnceEvenNested) {
    HeadlessLoop loop;
    std::vector<int> order;
    loop.setHandler(MsgUser, [&](uintptr_t w, intptr_t) {
        order.push_back(int(w));
        if (w == 1) loop.send(MsgUser, 2, 0);  // a handler sending to its own window
        return intptr_t(w);
    });
    EXPECT_TRUE(loop.onWindowThread());
    // On the window thread send calls the handler directly, and the nested send for 2 also runs
    // before the outer one returns, giving the order 1, 2 and a result of 1.
    EXPECT_EQ(loop.send(MsgUser, 1, 0), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // pump returns how many queued messages it handled; nothing was queued, so 0.
    EXPECT_EQ(loop.pump(), 0);
}

TEST(WindowLoopSend, NoHandlerGivesZero) {
    HeadlessLoop loop;
    // MsgUser + 7 has no handler, and send then yields 0.
    EXPECT_EQ(loop.send(MsgUser + 7, 1, 1), 0);
}

TEST(WindowLoopPost, PostsWaitForPumpAndKeepTheirOrderAcrossThreads) {
    HeadlessLoop loop;
    std::vector<int> seen;
    loop.setHandler(MsgUser, [&](uintptr_t w, intptr_t) {
        seen.push_back(int(w));
        return intptr_t(0);
    });
    loop.post(MsgUser, 1, 0);
    loop.post(MsgUser, 2, 0);
    // A post from another thread joins the same queue; joining first makes sure all three are
    // queued before the checks.
    std::thread([&] { loop.post(MsgUser, 3, 0); }).join();
    // Posting alone never runs the handler.
    EXPECT_TRUE(seen.empty());
    // pump handles the three queued messages in posting order and returns their count, 3.
    EXPECT_EQ(loop.pump(), 3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(WindowLoopSend, DestroyingTheLoopReleasesABlockedSender) {
    auto loop = std::make_unique<HeadlessLoop>();
    loop->setHandler(MsgJob, [](uintptr_t, intptr_t) { return intptr_t(5); });
    std::atomic<bool> queued{false};
    intptr_t result = -1;
    std::thread worker([&] {
        // queued is set just before send, so it only shows the worker is about to call; the 20 ms
        // sleep below gives send time to block on its message.
        queued = true;
        result = loop->send(MsgJob, 0, 0);
    });
    while (!queued) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Destroying the loop with the message unhandled must wake the worker: send returns 0, not the
    // handler's 5, so the handler never ran.
    loop.reset();  // never pumped
    worker.join();
    EXPECT_EQ(result, 0);
}

TEST(WindowLoopSend, ProcessPendingLetsTheWindowThreadJoinASendingWorker) {
    HeadlessLoop loop;
    int handled = 0;
    loop.setHandler(MsgNetwork, [&](uintptr_t, intptr_t) { return intptr_t(++handled); });
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        // Each send blocks until the window thread handles it, so done is set only after three
        // handled messages.
        for (int i = 0; i < 3; ++i) loop.send(MsgNetwork, 0, 0);
        done = true;
    });
    // What a window thread stopping a receiver does: keep handling its
    // messages until it has finished, then join.
    while (!done) {
        // processPending handles whatever is queued without waiting; joining without it would
        // leave the worker stuck in its first send.
        loop.processPending();
        std::this_thread::yield();
    }
    receiver.join();
    EXPECT_EQ(handled, 3);
}

// One timer scenario: timers are armed in list order, the clock is advanced once by advanceMs, and
// fired lists each call as (id, tickMs at the call).
struct TimerCase {
    const char* name;
    std::vector<std::pair<int, unsigned>> timers;  // id, period, armed in this order
    uint64_t advanceMs;
    std::vector<std::pair<int, uint64_t>> fired;  // id, tick at firing
};

void PrintTo(const TimerCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowLoopTimers : public testing::TestWithParam<TimerCase> {};

TEST_P(WindowLoopTimers, FireInOrderOfDueTimeUnderTheVirtualClock) {
    const TimerCase& c = GetParam();
    HeadlessLoop loop;
    std::vector<std::pair<int, uint64_t>> fired;
    for (auto [id, period] : c.timers)
        loop.setTimer(id, period, [&](int tid) { fired.emplace_back(tid, loop.tickMs()); });
    loop.advance(c.advanceMs);
    EXPECT_EQ(fired, c.fired);
    // advance leaves the clock exactly at the requested amount even when the last timer fired
    // earlier.
    EXPECT_EQ(loop.tickMs(), c.advanceMs);
}

// In interleaved_by_due_time both timers are due at 3000 and 401, armed first, fires before 201;
// the last case shows the same tie rule with 302 before 301.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowLoopTimers,
    testing::Values(
        TimerCase{"nothing_due_yet", {{401, 3000}}, 2999, {}},
        TimerCase{"periodic_rearms", {{201, 500}}, 1600, {{201, 500}, {201, 1000}, {201, 1500}}},
        TimerCase{"interleaved_by_due_time",
                  {{401, 3000}, {201, 500}},
                  3000,
                  {{201, 500},
                   {201, 1000},
                   {201, 1500},
                   {201, 2000},
                   {201, 2500},
                   {401, 3000},
                   {201, 3000}}},
        TimerCase{"equal_due_times_fire_in_arming_order",
                  {{302, 1000}, {301, 1000}},
                  2000,
                  {{302, 1000}, {301, 1000}, {302, 2000}, {301, 2000}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowLoopTimerControl, HandlerMayKillOrRestartItsOwnTimer) {
    HeadlessLoop loop;
    std::vector<std::pair<int, uint64_t>> fired;
    // 601: one shot, as the F12 gesture uses it.
    loop.setTimer(601, 5000, [&](int id) {
        fired.emplace_back(id, loop.tickMs());
        // Killing its own timer inside the callback stops further calls: 601 fires at 5000 only,
        // and timerActive then reports it off.
        loop.killTimer(id);
    });
    // 102: restarts itself with a longer period on its first tick.
    loop.setTimer(102, 1000, [&](int id) {
        fired.emplace_back(id, loop.tickMs());
        // Only the first tick, at 1000, re-arms 102 with a 3000 ms period, so it then fires at
        // 4000, 7000 and 10000; 13000 lies past the 12000 advanced.
        if (loop.tickMs() == 1000)
            loop.setTimer(id, 3000, [&](int id2) { fired.emplace_back(id2, loop.tickMs()); });
    });
    loop.advance(12000);
    EXPECT_EQ(fired, (std::vector<std::pair<int, uint64_t>>{
                         {102, 1000}, {102, 4000}, {601, 5000}, {102, 7000}, {102, 10000}}));
    EXPECT_FALSE(loop.timerActive(601));
    // 102 stays armed with its replacement period.
    EXPECT_TRUE(loop.timerActive(102));
}

TEST(WindowLoopTimerControl, KilledTimerNeverFiresAndSetTimerRestartsThePeriod) {
    HeadlessLoop loop;
    int count = 0;
    loop.setTimer(1, 100, [&](int) { ++count; });
    loop.advance(90);
    loop.setTimer(1, 100, [&](int) { ++count; });  // restart: next due at 190
    // 99 more ms reach tick 189 (90 + 99), one short of the restarted due time, so nothing has
    // fired yet.
    loop.advance(99);
    EXPECT_EQ(count, 0);
    loop.advance(1);
    EXPECT_EQ(count, 1);
    // After killTimer, 1000 more ms bring no call and the count stays 1.
    loop.killTimer(1);
    loop.advance(1000);
    EXPECT_EQ(count, 1);
}

TEST(WindowLoopTimerControl, QueuedMessagesAreHandledBeforeDueTimers) {
    HeadlessLoop loop;
    std::vector<std::string> order;
    loop.setHandler(MsgUser, [&](uintptr_t, intptr_t) {
        order.push_back("message");
        return intptr_t(0);
    });
    loop.setTimer(7, 10, [&](int) {
        order.push_back("timer");
        // The second entry is this timer's first call, so exactly one extra message is posted, at
        // tick 10.
        if (order.size() == 2) loop.post(MsgUser, 0, 0);
    });
    loop.post(MsgUser, 0, 0);
    // At tick 10 the message posted beforehand is handled before the timer, and the message the
    // timer posts is handled before the timer's second call at 20.
    loop.advance(20);
    EXPECT_EQ(order, (std::vector<std::string>{"message", "timer", "message", "timer"}));
}

TEST(WindowLoopRealTime, RunUntilHandlesWorkerMessagesAndTimesOut) {
    HeadlessLoop loop;
    int progress = 0;
    loop.setHandler(MsgJob, [&](uintptr_t kind, intptr_t value) {
        if (kind == 5) progress = int(value);
        return intptr_t(0);
    });
    std::thread worker([&] {
        // Each blocking send carries the next progress value, so progress reaches 10 only after
        // the last one is handled.
        for (int i = 1; i <= 10; ++i) loop.send(MsgJob, 5, i);
    });
    EXPECT_TRUE(loop.runUntil([&] { return progress == 10; }, kWait));
    worker.join();
    // With a predicate that never holds, runUntil gives up after 30 ms and returns false.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 30));
    EXPECT_EQ(loop.tickMs(), 0u);  // real-time waiting leaves the virtual clock alone
}

TEST(WindowLoopRealTime, PumpForHandlesMessagesArrivingMeanwhile) {
    HeadlessLoop loop;
    std::atomic<int> count{0};
    loop.setHandler(MsgUser, [&](uintptr_t, intptr_t) { return intptr_t(++count); });
    // The worker is joined first, so the message is already queued when pumpFor starts.
    std::thread worker([&] { loop.post(MsgUser, 0, 0); });
    worker.join();
    // pumpFor pumps for 20 ms of real time and returns how many messages it handled, here the
    // single post.
    EXPECT_EQ(loop.pumpFor(20), 1);
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace bx
