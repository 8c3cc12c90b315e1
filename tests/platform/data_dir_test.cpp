#include "platform/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/atomic_file.h"
#include "temp_dir.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string contents(const fs::path& path) {
    std::string s;
    EXPECT_EQ(readFile(path.string(), s), FileOk) << path;
    return s;
}

// An installed copy: <root>/usr/lib/braxo holds the programs,
// <root>/usr/share/braxo the shipped data.
struct InstalledCopy {
    test::TempDir root;
    std::string programDir = root.file("usr/lib/braxo");
    std::string shipped = root.file("usr/share/braxo");
    InstalledCopy() {
        fs::create_directories(programDir);
        put(fs::path(shipped) / "bx.ini", "shipped ini");
        put(fs::path(shipped) / "bxchip.cps", "shipped cps");
        put(fs::path(shipped) / "samples/app.hex", ":00000001FF\n");
    }
};

TEST(DataDir, ChoiceFollowsTheOrderOfTheRule) {
    InstalledCopy installed;
    test::TempDir buildTree;  // a writable program directory without shipped data beside it
    struct Case {
        const char* name;
        DataDirInputs in;
        DataDirKind kind;
        std::string dir;
    } cases[] = {
        {"BRAXO_HOME wins",
         {"/srv/braxo/", installed.programDir, "/x", "/home/u"},
         DataDirKind::BraxoHome,
         "/srv/braxo"},
        {"build tree",
         {"", buildTree.path(), "/x", "/home/u"},
         DataDirKind::ProgramDir,
         buildTree.path()},
        {"installed, XDG_DATA_HOME",
         {"", installed.programDir, "/xdg/", "/home/u"},
         DataDirKind::UserData,
         "/xdg/braxo"},
        {"installed, default",
         {"", installed.programDir, "", "/home/u"},
         DataDirKind::UserData,
         "/home/u/.local/share/braxo"},
        {"installed, relative XDG_DATA_HOME ignored",
         {"", installed.programDir, "rel", "/home/u"},
         DataDirKind::UserData,
         "/home/u/.local/share/braxo"},
    };
    for (const Case& c : cases) {
        const DataDirChoice choice = chooseDataDir(c.in);
        EXPECT_EQ(choice.kind, c.kind) << c.name;
        EXPECT_EQ(choice.dir, c.dir) << c.name;
    }
    // An installed copy seeds from its shipped data, even when its program
    // directory is writable (root, or a copy unpacked by hand).
    const DataDirChoice choice = chooseDataDir({"", installed.programDir, "", "/home/u"});
    EXPECT_EQ(fs::path(choice.shippedDir), fs::path(installed.shipped).lexically_normal());
}

TEST(DataDir, SeedingCopiesWhatIsMissingAndKeepsTheUsersFiles) {
    InstalledCopy installed;
    test::TempDir home;
    const fs::path data = fs::path(home.path()) / ".local/share/braxo";
    std::string problem;
    ASSERT_TRUE(seedDataDir(data.string(), installed.shipped, &problem)) << problem;
    EXPECT_EQ(contents(data / "bx.ini"), "shipped ini");
    EXPECT_EQ(contents(data / "samples/app.hex"), ":00000001FF\n");

    // The operator's own database survives the next start; a deleted sample comes back.
    put(data / "bxchip.cps", "operator's models");
    fs::remove(data / "samples/app.hex");
    ASSERT_TRUE(seedDataDir(data.string(), installed.shipped, &problem)) << problem;
    EXPECT_EQ(contents(data / "bxchip.cps"), "operator's models");
    EXPECT_EQ(contents(data / "samples/app.hex"), ":00000001FF\n");

    // Read-only shipped files give copies the user can rewrite.
    chmod((fs::path(installed.shipped) / "bx.ini").c_str(), 0444);
    fs::remove(data / "bx.ini");
    ASSERT_TRUE(seedDataDir(data.string(), installed.shipped, &problem)) << problem;
    struct stat st {};
    ASSERT_EQ(stat((data / "bx.ini").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    // The shipped files are never written.
    EXPECT_EQ(contents(fs::path(installed.shipped) / "bxchip.cps"), "shipped cps");
}

TEST(DataDir, SeedingFailureNamesThePath) {
    test::TempDir dir;
    put(fs::path(dir.path()) / "file", "x");  // a file where the directory should be
    std::string problem;
    EXPECT_FALSE(seedDataDir(dir.file("file/braxo"), "", &problem));
    EXPECT_NE(problem.find(dir.file("file/braxo")), std::string::npos) << problem;
}

}  // namespace
}  // namespace bx
