// The description and files progsim --dump writes for an accepted project.
#include "sim/project_dump.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "codedata/project_seal.h"
#include "platform/atomic_file.h"
#include "sealed_data.h"
#include "sim/programmer_core.h"

namespace bx::sim {
namespace {

std::vector<uint8_t> openedProject(size_t length, uint32_t limit) {
    const UniqueId id = defaultUniqueId(1);
    const std::vector<uint8_t> sealed = test::sealedProject(id.data(), length, limit);
    std::vector<uint8_t> opened;
    EXPECT_EQ(codedata::openProject(id.data(), sealed.data(), sealed.size(), &opened),
              codedata::ProjectOk);
    return opened;
}

TEST(ProjectDump, DescriptionNamesEveryPart) {
    // 214 + 0x80 = 342 bytes in all; 342 − 254 payload leaves the 88-byte header, and the 128-byte
    // image is the 0x80 added.
    const std::vector<uint8_t> opened = openedProject(214 + 0x80, 100);
    const std::string text =
        describeProject(opened.data(), opened.size(), "53494D000000000000000001");
    // Each fragment is looked up on its own; a miss prints the fragment and the whole description.
    for (const char* line : {
             "programmer 53494D000000000000000001\n",
             "project: 342 bytes, kind 0x2001, payload 254 bytes",
             "sealed: 2016-03-01 00:00:00 (36720000 s after 2015-01-01)\n",
             "files: 1 \"app.hex\"\n",
             "limit: 100\n",
             "options section: 52 bytes\n",
             "  end action 1, voltage 1, baud 115200, auto program 0\n",
             "  custom ID length 0, address 0x00000000, value\n",
             "chip section: 52 bytes\n",
             "  type id 0x0021, model UPD78F0500\n",
             "  regions 1\n",
             "  region 0: type 0, 0x00000000-0x00001FFF\n",
             "directory: 126 bytes (2 + 52 + 52 + 20)\n",
             "image: 128 bytes in 1 blocks, checksum 0x1234\n",
             "  block 0: start 0x00000100, length 0x80\n",
             "loader: none\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    // The options bytes start with the section's length, 52.
    EXPECT_NE(text.find("options section: 52 bytes\n  end action"), std::string::npos);
    // Hex 34 is 52, the section length, shown on a byte line indented four spaces.
    EXPECT_NE(text.find("    34 00 00 01"), std::string::npos) << text;
}

TEST(ProjectDump, NoLimitAndUnreadableLayoutAreSaidSo) {
    const std::vector<uint8_t> opened = openedProject(300, codedata::kNoLimit);
    EXPECT_NE(describeProject(opened.data(), opened.size(), "x").find("limit: none\n"),
              std::string::npos);
    // 100 zero bytes still get a description, with the layout reported as unreadable instead of
    // failing.
    const std::vector<uint8_t> junk(100, 0);
    EXPECT_NE(describeProject(junk.data(), junk.size(), "x").find("layout unreadable"),
              std::string::npos);
}

TEST(ProjectDump, WritesTheOpenedProjectAndItsDescription) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/dump-XXXXXX";
    // mkdtemp replaces the XXXXXX in dir's own buffer, so dir then names the directory it made.
    ASSERT_TRUE(mkdtemp(dir.data()));
    const std::string target = dir + "/new/dump";  // created when missing
    const std::vector<uint8_t> opened = openedProject(400, 7);
    std::string error;
    ASSERT_TRUE(writeProjectDump(target, opened, "ID", &error)) << error;
    std::string bin, text;
    ASSERT_EQ(readFile(target + "/project.bin", bin), FileOk);
    ASSERT_EQ(readFile(target + "/project.txt", text), FileOk);
    EXPECT_EQ(bin, std::string(opened.begin(), opened.end()));
    // The text file holds exactly what describeProject returns for the same id.
    EXPECT_EQ(text, describeProject(opened.data(), opened.size(), "ID"));

    // A directory that cannot be made is reported.
    EXPECT_FALSE(writeProjectDump(target + "/project.bin/sub", opened, "ID", &error));
    // target/project.bin is a file, so no directory can be made under it and the error names that
    // path.
    EXPECT_NE(error.find("project.bin"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

TEST(ProjectDump, EachProgrammerKeepsItsLastProjectInADirectoryOfItsId) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/dump-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir.data()));
    // Different lengths and limits make the two dumps tell apart.
    const std::vector<uint8_t> first = openedProject(400, 7), second = openedProject(500, 8);
    std::string error;
    ASSERT_TRUE(writeProgrammerDumps(dir, first, "53494D000000000000000001", &error)) << error;
    ASSERT_TRUE(writeProgrammerDumps(dir, second, "53494D000000000000000002", &error)) << error;
    // The top directory holds the most recently written project, second; each id's subdirectory
    // keeps its own.
    const struct {
        const char* sub;
        const std::vector<uint8_t>& expected;
    } cases[] = {
        {"", second}, {"/53494D000000000000000001", first}, {"/53494D000000000000000002", second}};
    for (const auto& c : cases) {
        std::string bin;
        ASSERT_EQ(readFile(dir + c.sub + "/project.bin", bin), FileOk) << c.sub;
        EXPECT_EQ(bin, std::string(c.expected.begin(), c.expected.end())) << c.sub;
    }
    // An id that is not a plain name of hexadecimal digits writes nothing.
    for (const char* id : {"", "../53494D", "53494D/00", "."}) {
        // Each rejected id leaves even the target directory uncreated, so the id is checked before
        // anything is made.
        EXPECT_FALSE(writeProgrammerDumps(dir + "/other", first, id, &error)) << id;
        EXPECT_FALSE(std::filesystem::exists(dir + "/other")) << id;
    }
    // Removes the temporary tree and everything written into it.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bx::sim
