/*
 * Tests building the download project bytes. The 88-byte header carries a digit at offset 28 for
 * the file count and, from offset 29, a 59-byte field of file names. A big-endian 16-bit directory
 * length follows at 88 and counts its own two bytes. Next come the options section with its limit
 * at 102, then the chip section. The block directory follows with 12 bytes plus 8 per block. The
 * block data comes next, and a loader padded with 0xFF ends the project when one is given. Other
 * tests cover limit text parsing, refused inputs and loader lookup.
 */
#include "codedata/download_project.h"

#include <gtest/gtest.h>

#include <cstring>

#include "project_fixtures.h"
#include "test_files.h"

namespace bx::codedata {
namespace {

using Bytes = std::vector<uint8_t>;
using test::le16;
using test::le32;

// The field is prefilled with 0xAA, so the NUL padding in the expected values shows that
// writeFileNames fills the whole field.
std::string field(const std::vector<std::string>& names) {
    uint8_t out[kFileNamesField];
    std::memset(out, 0xAA, sizeof out);
    writeFileNames(out, names);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// Pads to the field's 59 bytes.
std::string padded(const std::string& text) {
    return text + std::string(59 - text.size(), '\0');
}

// Each name is written with a CR after it while the written text stays within 58 bytes, so at
// least one NUL always remains. The first name that does not fit ends the list with "..." when
// that still fits. Example: 20+1+20+1 is 42 bytes, and 30+1 more would reach 73, so "..." follows
// at 45. With 55+1 bytes written, "..." would reach 59, so the field is left without it.
TEST(FileNames, FittingRule) {
    const std::string n20(20, 'a'), m20(20, 'b'), n30(30, 'c'), n57(57, 'd'), n58(58, 'e');
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string expected;
    };
    const Case cases[] = {
        {"none", {}, padded("")},
        {"20/20/30: two names, then ... (17 bytes left)",
         {n20, m20, n30},
         padded(n20 + "\r" + m20 + "\r" + "...")},
        {"57 fills all 59 bytes", {n57}, n57 + "\r" + std::string(1, '\0')},
        {"58 does not fit", {n58}, padded("...")},
        {"first name stops the list even if a later one would fit",
         {n20, n58, "x.hex"},
         padded(n20 + "\r...")},
        // 55 + CR leaves 3 bytes: the next name does not fit, no room for "...".
        {"too little room for ...",
         {std::string(55, 'f'), "ab"},
         padded(std::string(55, 'f') + "\r")},
    };
    for (const Case& c : cases) EXPECT_EQ(field(c.names), c.expected) << c.what;
}

TEST(FileNames, CountAndGbkNamesFromPaths) {
    Bytes project(200, 0);
    // Only the part after the last '/' or '\\' is kept. The count digit is '3', and the UTF-8 name
    // is stored in GBK.
    setProjectFiles(project, {"/home/op/fw/app.hex", "C:\\work\\boot.s19", "/tmp/数据.hex"});
    EXPECT_EQ(project[28], '3');
    const std::string gbkName = "\xCA\xFD\xBE\xDD.hex";  // 数据 in GBK
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&project[29]), 59),
              padded("app.hex\rboot.s19\r" + gbkName + "\r"));
}

class ProjectBuild : public ::testing::Test {
  protected:
    // Options 52 bytes, chip section 52 bytes (one region).
    Bytes params = test::paramBlock(0x41, "R5F100LE", {{0, 0, 0xFFFF}});
};

TEST_F(ProjectBuild, LayoutWithOneBlock) {
    const Bytes data = bx::test::patternBytes(100);
    // Bytes 16 to 19 of the block are the limit word inside the options section. The output always
    // carries kNoLimit there.
    params[16] = 5;  // a limit in the block is replaced by "no limit"
    Bytes project;
    ASSERT_EQ(buildDownloadProject(params, test::composed({{0x1000, data}}, 0xBEEF), {}, &project),
              ProjectOk);
    // directoryLength counts its own two bytes: 2 + 52 + 52 + 12 + 8 = 126.
    ASSERT_EQ(project.size(), 88u + 126 + 100);
    EXPECT_EQ(project[88], 0);  // big-endian
    EXPECT_EQ(project[89], 126);
    // The options section is block bytes 4 to 55, copied to 90 to 141 with the limit replaced at
    // 102. The chip section is block bytes 56 to 107, copied to 142 to 193.
    EXPECT_EQ(Bytes(project.begin() + 90, project.begin() + 102),
              Bytes(params.begin() + 4, params.begin() + 16));
    EXPECT_EQ(le32(&project[102]), kNoLimit);
    EXPECT_EQ(Bytes(project.begin() + 106, project.begin() + 142),
              Bytes(params.begin() + 20, params.begin() + 56));
    EXPECT_EQ(Bytes(project.begin() + 142, project.begin() + 194),
              Bytes(params.begin() + 56, params.end()));
    const uint8_t* dir = &project[194];
    // The directory holds its own length 20 (12 + 8 for one block) and the second argument given
    // to composed. Then come the total data bytes and the block count, followed by each block's
    // length and address.
    EXPECT_EQ(le16(dir), 20);
    EXPECT_EQ(le16(dir + 2), 0xBEEF);
    EXPECT_EQ(le32(dir + 4), 100u);
    EXPECT_EQ(le32(dir + 8), 1u);
    EXPECT_EQ(le32(dir + 12), 100u);
    EXPECT_EQ(le32(dir + 16), 0x1000u);
    EXPECT_EQ(Bytes(project.begin() + 214, project.end()), data);
    EXPECT_EQ(project[28], '0');
    // With no files set, the first 28 bytes stay zero and the count digit is '0'.
    EXPECT_EQ(Bytes(project.begin(), project.begin() + 28), Bytes(28, 0));
}

TEST_F(ProjectBuild, BlocksInImageOrderAndLoaderPadded) {
    const Bytes a(16, 0x11), b(5, 0x22), loader = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes hcs = test::paramBlock(0xC1, "MC9S12XEP100",
                                       {{0, 0x4000, 0x7FFF}, {0, 0xC000, 0xFFFF}}, Bytes(128, 0));
    Bytes project;
    ASSERT_EQ(
        buildDownloadProject(hcs, test::composed({{0x8000, a}, {0x100, b}}, 7), loader, &project),
        ProjectOk);
    // The chip section here is 64 bytes with two regions, against 52 with one. The directory takes
    // 12 + 8 * 2 bytes.
    const size_t directoryLength = 2 + 52 + 64 + 12 + 16;
    EXPECT_EQ(project[89], directoryLength);
    const uint8_t* dir = &project[88 + 2 + 52 + 64];
    // The data totals 16 + 5 = 21 bytes. The blocks keep image order, 0x8000 before 0x100, and are
    // not sorted by address.
    EXPECT_EQ(le32(dir + 4), 21u);
    EXPECT_EQ(le32(dir + 8), 2u);
    EXPECT_EQ(le32(dir + 16), 0x8000u);
    EXPECT_EQ(le32(dir + 20), 5u);
    EXPECT_EQ(le32(dir + 24), 0x100u);
    ASSERT_EQ(project.size(), 88 + directoryLength + 21 + 16);
    const size_t loaderAt = 88 + directoryLength + 21;
    // The 9-byte loader follows the data, padded with 0xFF to 16 bytes.
    EXPECT_EQ(Bytes(project.begin() + long(loaderAt), project.end()),
              Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The family's third section is not copied.
    EXPECT_EQ(le16(&project[88 + 2 + 52]), 64);
}

TEST_F(ProjectBuild, LimitBytes) {
    Bytes project;
    ASSERT_EQ(buildDownloadProject(params, test::composed({{0, Bytes(8, 1)}}, 0), {}, &project),
              ProjectOk);
    struct Case {
        const char* text;
        Bytes bytes;
    };
    for (const Case& c :
         {Case{nullptr, {0xFF, 0xFF, 0xFF, 0xFF}}, Case{"100", {0x64, 0, 0, 0}},
          Case{"4294967295", {0xFF, 0xFF, 0xFF, 0xFF}}, Case{"4294967296", {0, 0, 0, 0}}}) {
        // The limit is written little-endian. Example: 100 gives 64 00 00 00. Both an unchecked
        // box and 4294967295 give FF FF FF FF.
        uint32_t limit = kNoLimit;  // no limit when the box is unchecked
        if (c.text) {
            ASSERT_EQ(parseLimitText(c.text, &limit), LimitOk);
        }
        setProjectLimit(project, limit);
        EXPECT_EQ(Bytes(project.begin() + 102, project.begin() + 106), c.bytes)
            << (c.text ? c.text : "no limit");
    }
    uint32_t limit = 5;
    EXPECT_EQ(parseLimitText("", &limit), LimitEmpty);
    EXPECT_EQ(parseLimitText("12a", &limit), LimitNotDecimal);
    EXPECT_EQ(parseLimitText(" 12", &limit), LimitNotDecimal);
    EXPECT_EQ(parseLimitText("-1", &limit), LimitNotDecimal);
    // A text that is refused leaves the limit unchanged.
    EXPECT_EQ(limit, 5u);
}

TEST_F(ProjectBuild, Refusals) {
    Bytes project;
    const ComposedImage one = test::composed({{0, Bytes(8, 1)}}, 0);
    // An empty image is refused before the parameter block is examined.
    EXPECT_EQ(buildDownloadProject(params, test::composed({}, 0), {}, &project), ProjectNoImage);

    struct Case {
        const char* what;
        Bytes block;
    };
    Bytes lengthTooLong = params;
    // The length word, the chip section length at 56 and the options length at 4 are each made
    // inconsistent with the block.
    lengthTooLong[0] += 1;
    Bytes chipPastEnd = params;
    chipPastEnd[56] += 1;
    Bytes optionsTooShort = params;
    optionsTooShort[4] = 8;
    for (const Case& c : {Case{"empty", {}}, Case{"L past the end", lengthTooLong},
                          Case{"chip section past L", chipPastEnd},
                          Case{"options section too short", optionsTooShort}})
        EXPECT_EQ(buildDownloadProject(c.block, one, {}, &project), ProjectBadParams) << c.what;

    // The directory length is 16 bits: 2 + 52 + 52 + 12 + 8n must stay within it.
    std::vector<DataBlock> many;
    // 8178 blocks need 2 + 52 + 52 + 12 + 8 * 8178 = 65542 bytes, which is more than 16 bits can
    // hold.
    for (uint32_t i = 0; i < 8178; ++i) many.push_back({i * 4, Bytes(1, 0)});
    EXPECT_EQ(buildDownloadProject(params, test::composed(many, 0), {}, &project), ProjectTooLarge);
    many.resize(8177);  // 2 + 104 + 12 + 8 * 8177 = 65534
    EXPECT_EQ(buildDownloadProject(params, test::composed(many, 0), {}, &project), ProjectOk);
}

TEST(Loader, NameFromTheHcs12BlockAndFile) {
    Bytes rest(128, 0);
    std::memcpy(rest.data(), "HCS12.bin", 9);
    const Bytes hcs = test::paramBlock(0xC2, "MC9S12", {{0, 0, 0xFF}}, rest);
    // needsLoader is true for this block and false for the other one. loaderName reads the
    // NUL-terminated name from the extra bytes.
    EXPECT_TRUE(needsLoader(hcs));
    EXPECT_EQ(loaderName(hcs), "HCS12.bin");
    EXPECT_FALSE(needsLoader(test::paramBlock(0x41, "R5F", {{0, 0, 0xFF}})));

    std::memcpy(rest.data(), "../x/HCS12.bin", 14);
    // A name with path parts gives "", and so does one without a terminating NUL.
    EXPECT_EQ(loaderName(test::paramBlock(0xC2, "MC9S12", {{0, 0, 0xFF}}, rest)), "");
    EXPECT_EQ(loaderName(test::paramBlock(0xC2, "MC9S12", {{0, 0, 0xFF}}, Bytes(4, 'A'))), "")
        << "not terminated";

    bx::test::ScratchDir dir;
    ::setenv("BRAXO_HOME", dir.path().c_str(), 1);
    ASSERT_TRUE(bx::test::writeBytes(dir.file("HCS12.bin"), {1, 2, 3}));
    Bytes loader;
    EXPECT_TRUE(readLoaderFile("HCS12.bin", &loader));
    EXPECT_EQ(loader, Bytes({1, 2, 3}));
    EXPECT_FALSE(readLoaderFile("missing.bin", &loader));
    // A name that climbs out of that directory is refused even though the file exists one level
    // up.
    EXPECT_FALSE(readLoaderFile("../HCS12.bin", &loader));
    ::unsetenv("BRAXO_HOME");
}

}  // namespace
}  // namespace bx::codedata
