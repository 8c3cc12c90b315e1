#include "platform/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "other_user.h"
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

// Another user cannot keep Braxo from starting: a lock file of theirs in the
// lock directory is no lock of ours, held or not.
TEST(SingleInstance, ALockFileOfAnotherUserIsIgnored) {
    SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const std::string lock = dir.file("braxo.lock");
    int theirs = ::open(lock.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(theirs, 0);
    test::giveToOtherUser(lock);
    ASSERT_EQ(::flock(theirs, LOCK_EX | LOCK_NB), 0);
    SingleInstance first;
    EXPECT_EQ(first.acquire("braxo", dir.path()), InstanceFirst) << first.problem();
    SingleInstance second;
    EXPECT_EQ(second.acquire("braxo", dir.path()), InstanceSecond);
    ::close(theirs);
}

// Without XDG_RUNTIME_DIR the lock lives in a private directory under /tmp;
// one taken first by another user (or opened to others) is not used, and
// the program starts without the check.
TEST(SingleInstance, TheDefaultDirectoryMustBePrivateAndOurs) {
    SKIP_UNLESS_ROOT();
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string name = "bxtest-" + std::to_string(::getpid());
    const std::string dir = "/tmp/" + name + "-" + std::to_string(::geteuid());
    struct Case {
        const char* what;
        bool othersDir;
        mode_t mode;
        int expected;
    } cases[] = {
        {"missing: created private", false, 0, InstanceFirst},
        {"another user's", true, 0700, InstanceFailed},
        {"ours but open to others", false, 0777, InstanceFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        if (c.mode) {
            ASSERT_EQ(::mkdir(dir.c_str(), c.mode), 0);
            ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
            if (c.othersDir) test::giveToOtherUser(dir);
        }
        SingleInstance instance;
        EXPECT_EQ(instance.acquire(name), c.expected) << instance.problem();
        if (c.expected == InstanceFailed)
            EXPECT_EQ(instance.problem().rfind(dir + ": ", 0), 0u) << instance.problem();
        else
            EXPECT_EQ(instance.socketPath(), dir + "/" + name + ".sock");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bx
