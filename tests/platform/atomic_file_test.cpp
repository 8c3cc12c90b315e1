#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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
    EXPECT_EQ(writeFileAtomic(blocked, "data"), FileRenameFailed);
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
        _exit(writeFileAtomic(path, "a much longer replacement") == FileWriteFailed ? 0 : 1);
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
    EXPECT_EQ(readFile(dir.path(), out), FileReadFailed);
    ASSERT_EQ(writeFileAtomic(dir.file("big"), std::string(100, 'x')), FileOk);
    EXPECT_EQ(readFile(dir.file("big"), out, 99), FileTooLarge);
    EXPECT_EQ(readFile(dir.file("big"), out, 100), FileOk);
    EXPECT_EQ(out.size(), 100u);
}

}  // namespace
}  // namespace bx
