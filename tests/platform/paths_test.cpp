/*
 * Checks that programDir is the running executable's directory, that dataDir follows BRAXO_HOME,
 * and that joinPath, dirName and baseName behave as the cases show.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace bx {
namespace {

TEST(Paths, ProgramDirIsTheExecutablesDirectory) {
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(programDir() + "/" + baseName(exe), exe);
    EXPECT_EQ(programDir().front(), '/');
}

// The variable is saved and restored at the end, so other tests in the process see it unchanged.
TEST(Paths, DataDirFollowsBraxoHome) {
    const char* saved = std::getenv("BRAXO_HOME");
    std::string keep = saved ? saved : "";

    unsetenv("BRAXO_HOME");
    EXPECT_EQ(dataDir(), programDir());
    // An empty BRAXO_HOME counts as unset; a trailing slash is dropped, so "/srv/braxo/" gives
    // "/srv/braxo".
    setenv("BRAXO_HOME", "", 1);
    EXPECT_EQ(dataDir(), programDir());
    setenv("BRAXO_HOME", "/srv/braxo/", 1);
    EXPECT_EQ(dataDir(), "/srv/braxo");
    EXPECT_EQ(dataPath("bx.ini"), "/srv/braxo/bx.ini");

    if (saved)
        setenv("BRAXO_HOME", keep.c_str(), 1);
    else
        unsetenv("BRAXO_HOME");
}

// An absolute name ignores the directory, and an empty directory returns the name alone.
TEST(Paths, JoinAndSplit) {
    struct Case {
        const char *dir, *name, *joined;
    } cases[] = {
        {"/a", "b", "/a/b"},
        {"/a/", "b", "/a/b"},
        {"", "b", "b"},
        {"/a", "/abs", "/abs"},
    };
    for (const Case& c : cases) EXPECT_EQ(joinPath(c.dir, c.name), c.joined);
    EXPECT_EQ(dirName("/a/b/c.ini"), "/a/b");
    // Root keeps "/" and a bare name gives ".".
    EXPECT_EQ(dirName("/c.ini"), "/");
    EXPECT_EQ(dirName("c.ini"), ".");
    EXPECT_EQ(baseName("/a/b/c.ini"), "c.ini");
    EXPECT_EQ(baseName("c.ini"), "c.ini");
}

}  // namespace
}  // namespace bx
