#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "other_user.h"
#include "temp_dir.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
    std::string s;
    EXPECT_EQ(readFile(path, s), FileOk) << path;
    return s;
}

// Only the expected entries are left in the directory (no temporary files).
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AtomicFile, CreatesAndReplaces) {
    test::TempDir dir;
    const std::string path = dir.file("bx.ini");
    ASSERT_EQ(writeFileAtomic(path, "first"), FileOk);
    EXPECT_EQ(contents(path), "first");
    ASSERT_EQ(writeFileAtomic(path, std::string("second\0binary", 13)), FileOk);
    EXPECT_EQ(contents(path), std::string("second\0binary", 13));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"bx.ini"});
}

TEST(AtomicFile, KeepsPermissionBitsAndFollowsSymlinks) {
    test::TempDir dir;
    const std::string real = dir.file("real.cps");
    const std::string link = dir.file("bxchip.cps");
    ASSERT_EQ(writeFileAtomic(real, "old"), FileOk);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink(real, link);
    ASSERT_EQ(writeFileAtomic(link, "new"), FileOk);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(real), "new");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
    test::TempDir dir;
    // The target is a directory: the rename must fail.
    const std::string blocked = dir.file("bx.dats");
    fs::create_directory(blocked);
    fs::create_directory(blocked + "/inside");
    EXPECT_EQ(writeFileAtomic(blocked, "data"), FileNotRegular);
    EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"bx.dats"});
    // The directory is missing.
    EXPECT_EQ(writeFileAtomic(dir.file("missing/bx.ini"), "data"), FileOpenFailed);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldContents) {
    test::TempDir dir;
    const std::string path = dir.file("bxchip.cps");
    ASSERT_EQ(writeFileAtomic(path, "precious table"), FileOk);
    // In a child process, a file size limit makes the write fail like a full disk.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        _exit(writeFileAtomic(path, "a much longer replacement") == FileWriteFailed &&
                      fileProblem() == path + ": File too large"
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(contents(path), "precious table");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"bxchip.cps"});
}

TEST(AtomicFile, ReadFileCodes) {
    test::TempDir dir;
    std::string out = "stale";
    EXPECT_EQ(readFile(dir.file("none"), out), FileOpenFailed);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(readFile(dir.path(), out), FileNotRegular);
    EXPECT_EQ(fileProblem(), dir.path() + ": a directory, not a regular file");
    ASSERT_EQ(writeFileAtomic(dir.file("big"), std::string(100, 'x')), FileOk);
    EXPECT_EQ(readFile(dir.file("big"), out, 99), FileTooLarge);
    EXPECT_EQ(readFile(dir.file("big"), out, 100), FileOk);
    EXPECT_EQ(out.size(), 100u);
}

// A FIFO (or a device) where a file belongs is refused at once, named: the
// open does not wait for a writer.
TEST(AtomicFile, ReadRefusesAFifoAtOnce) {
    test::TempDir dir;
    const std::string fifo = dir.file("bx.dats");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string out;
    EXPECT_EQ(readFile(fifo, out), FileNotRegular);
    EXPECT_EQ(fileProblem(), fifo + ": a FIFO, not a regular file");
    EXPECT_EQ(readFile("/dev/null", out), FileNotRegular);
    EXPECT_EQ(writeFileAtomic(fifo, "data"), FileNotRegular);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// What another user can plant in shared places: links, directories and files
// of theirs are never written through; the user's own links still are.
TEST(AtomicFile, NeverWritesThroughAnotherUsersLinkOrDirectory) {
    SKIP_UNLESS_ROOT();
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string mine = dir.file("mine.cps");
    ASSERT_EQ(writeFileAtomic(mine, "precious"), FileOk);

    const std::string shared = dir.file("shared");  // like /tmp
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string open = dir.file("open");  // everyone may write, no sticky bit
    fs::create_directory(open);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string theirs = dir.file("theirs");  // another user's own directory
    fs::create_directory(theirs);
    test::giveToOtherUser(theirs);

    struct Case {
        const char* what;
        std::string path;
        bool plantedLink;  // a link to mine.cps, owned by the other user
        bool plantedFile;  // a file of the other user
        int expected;
    } cases[] = {
        {"their link in a sticky directory", shared + "/out.bin", true, false, FileUnsafe},
        {"their file in a sticky directory", shared + "/file.bin", false, true, FileUnsafe},
        {"a new file in a sticky directory", shared + "/new.bin", false, false, FileOk},
        {"a directory everyone may write", open + "/out.bin", false, false, FileUnsafe},
        {"their link in a directory everyone may write", open + "/link.bin", true, false,
         FileUnsafe},
        {"another user's directory", theirs + "/out.bin", false, false, FileUnsafe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.plantedLink) {
            fs::create_symlink(mine, c.path);
            test::giveToOtherUser(c.path);
        }
        if (c.plantedFile) {
            ASSERT_EQ(writeFileAtomic(c.path, "theirs"), FileOk);
            test::giveToOtherUser(c.path);
        }
        EXPECT_EQ(writeFileAtomic(c.path, "replaced"), c.expected);
        if (c.expected != FileOk) {
            EXPECT_EQ(fileProblem().rfind(c.path + ": ", 0), 0u) << fileProblem();
        }
        EXPECT_EQ(contents(mine), "precious");
        if (c.plantedLink) {
            EXPECT_TRUE(fs::is_symlink(c.path));
        }
    }

    // A link the user made himself in the shared directory is still followed.
    const std::string own = shared + "/own.bin";
    fs::create_symlink(mine, own);
    EXPECT_EQ(writeFileAtomic(own, "through my link"), FileOk);
    EXPECT_EQ(contents(mine), "through my link");
    EXPECT_TRUE(fs::is_symlink(own));
}

}  // namespace
}  // namespace bx
