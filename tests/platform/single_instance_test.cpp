#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/headless_loop.h"
#include "temp_dir.h"

namespace bx {
namespace {

TEST(SingleInstance, SecondStartRaisesTheFirstOnItsWindowThread) {
    test::TempDir dir;
    HeadlessLoop loop;
    SingleInstance first;
    ASSERT_EQ(first.acquire("braxo", dir.path()), InstanceFirst);
    int raised = 0;
    std::thread::id raisedOn;
    ASSERT_EQ(first.listen(loop,
                           [&] {
                               ++raised;
                               raisedOn = std::this_thread::get_id();
                           }),
              0);

    int notified = -99;
    std::thread secondStart([&] {
        SingleInstance second;
        ASSERT_EQ(second.acquire("braxo", dir.path()), InstanceSecond);
        notified = second.notifyFirst(5000);
    });
    EXPECT_TRUE(loop.runUntil([&] { return raised == 1; }, 5000));
    secondStart.join();
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(raisedOn, std::this_thread::get_id());
}

TEST(SingleInstance, NamesAreIndependentAndTheLockEndsWithItsHolder) {
    test::TempDir dir;
    {
        SingleInstance a, b;
        EXPECT_EQ(a.acquire("braxo", dir.path()), InstanceFirst);
        EXPECT_EQ(b.acquire("nelvo", dir.path()), InstanceFirst);
    }
    // The earlier holder is gone (its socket file may be left behind by a
    // crash: simulate that), so the next start is the first again.
    SingleInstance crashed;
    ASSERT_EQ(crashed.acquire("braxo", dir.path()), InstanceFirst);
    SingleInstance again;
    EXPECT_EQ(again.acquire("braxo", dir.path()), InstanceSecond);
}

TEST(SingleInstance, StaleSocketFileIsReplaced) {
    test::TempDir dir;
    std::string socketPath;
    {
        SingleInstance a;
        ASSERT_EQ(a.acquire("braxo", dir.path()), InstanceFirst);
        socketPath = a.socketPath();
    }
    // Leave a plain file where the socket goes, as after a crash.
    FILE* f = std::fopen(socketPath.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    HeadlessLoop loop;
    SingleInstance first;
    ASSERT_EQ(first.acquire("braxo", dir.path()), InstanceFirst);
    bool raised = false;
    ASSERT_EQ(first.listen(loop, [&] { raised = true; }), 0);
    std::thread secondStart([&] {
        SingleInstance second;
        ASSERT_EQ(second.acquire("braxo", dir.path()), InstanceSecond);
        EXPECT_EQ(second.notifyFirst(5000), 0);
    });
    EXPECT_TRUE(loop.runUntil([&] { return raised; }, 5000));
    secondStart.join();
}

TEST(SingleInstance, FirstThatNeverListensLeavesTheSecondWithoutAnswer) {
    test::TempDir dir;
    SingleInstance first, second;
    ASSERT_EQ(first.acquire("braxo", dir.path()), InstanceFirst);
    ASSERT_EQ(second.acquire("braxo", dir.path()), InstanceSecond);
    EXPECT_EQ(second.notifyFirst(100), InstanceNoAnswer);
}

}  // namespace
}  // namespace bx
