// Chip records from .prm and .pr5 parameter files.
#include "chipdb/model_import.h"

#include <gtest/gtest.h>

#include <string>

namespace bx::chipdb {
namespace {

// Six families, including "r5f9", a key with lower-case letters. Because the EXPECT sits inside a
// helper, a parse failure is recorded without aborting the test that called it.
FamilyTable table() {
    FamilyTable t;
    EXPECT_EQ(
        parseFamilyTable("START\r\n"
                         "SERIES_NAME(\"Dorwin.dll\", 33, \"78F05\", \"78K0\", \"Kx2\", 7)\r\n"
                         "SERIES_NAME(\"Quenby.dll\", 129, \"R5F100\", \"RL78\", \"G13\", 2)\r\n"
                         "SERIES_NAME(\"Quenby.dll\", 130, \"R5F102\", \"RL78\", \"G12\", 2)\r\n"
                         "SERIES_NAME(\"Quenby.dll\", 96, \"r5f9\", \"lower\", \"\", 2)\r\n"
                         "SERIES_NAME(\"Lusker.dll\", 192, \"MC9S12\", \"HCS12\", \"\", 4)\r\n"
                         "SERIES_NAME(\"Talmer.dll\", 257, \"R5F211\", \"R8C\", \"1x\", 3)\r\n",
                         &t),
        FamilyTableOk);
    return t;
}

std::string file(std::string_view path) {
    return std::string(BRAXO_DATA_DIR) + "/samples/" + std::string(path);
}

// The name matches key "78F05" even though the key does not start the name. 16 blocks of 0x400
// bytes is 0x4000 bytes, so the region is 0 to 0x3FFF, and type id 33 gives series id 32.
TEST(ImportPrm, SampleFileGivesOneCodeFlashRegion) {
    std::string why;
    auto r = importPrmFile(file("uPD78F0512.prm"), table(), &why);
    ASSERT_TRUE(r) << why;
    const ChipFields f = chipFields(*r);
    EXPECT_EQ(f.modelName, "UPD78F0512") << "the whole file is upper-cased first";
    EXPECT_EQ(f.seriesName, "78K0");
    EXPECT_EQ(f.subseriesName, "Kx2");
    EXPECT_EQ(f.seriesId, 32);
    EXPECT_EQ(f.typeId, 33);
    EXPECT_EQ(f.portDef, 7);
    EXPECT_EQ(f.note, "");
    EXPECT_EQ(f.regions, (std::vector<ChipRegion>{{RegionCodeFlash, 0, 0x3FFF}}));
    EXPECT_EQ(f.geometry.blockCount, 16);
    EXPECT_EQ(f.geometry.blockSize, 0x400u);
}

// R5F10266 matches key R5F102, giving type 130. 8 blocks of 0x400 bytes is 0x2000 bytes, so the
// region ends at 0x1FFF.
TEST(ImportPr5, FirstGroupCoveringAllBlocksGivesOneRegion) {
    std::string why;
    auto r = importPr5File(file("R5F10266.pr5"), table(), &why);
    ASSERT_TRUE(r) << why;
    const ChipFields f = chipFields(*r);
    EXPECT_EQ(f.modelName, "R5F10266");
    EXPECT_EQ(f.typeId, 130);
    EXPECT_EQ(f.regions, (std::vector<ChipRegion>{{RegionCodeFlash, 0, 0x1FFF}}));
    EXPECT_EQ(f.geometry.blockCount, 8);
    EXPECT_EQ(f.geometry.blockSize, 0x400u);
}

TEST(ImportPr5, SecondGroupIsTheDataFlash) {
    std::string why;
    auto r = importPr5File(file("R5F100LF.pr5"), table(), &why);
    ASSERT_TRUE(r) << why;
    const ChipFields f = chipFields(*r);
    // 0xF13FF - 0x400 + 1 = 0xF1000 and 0xF13FF + 7 * 0x400 = 0xF2FFF. The code flash is 96 blocks
    // of 0x400, which is 0x18000 bytes ending at 0x17FFF.
    EXPECT_EQ(f.typeId, 129);
    // Start E2 - S + 1, end E2 + (C2 - 1) * S with E2 0xF13FF, S 0x400, C2 8.
    EXPECT_EQ(f.regions, (std::vector<ChipRegion>{{RegionCodeFlash, 0, 0x17FFF},
                                                  {RegionDataFlash, 0xF1000, 0xF2FFF}}));
    EXPECT_EQ(f.geometry.blockCount, 96) << "the geometry is the first group's";
}

TEST(ImportText, Refusals) {
    struct Case {
        const char* what;
        bool pr5;
        const char* text;
    } cases[] = {
        {"no FNAME=", false, "NAME=R5F100LE\r\nBLKNUM=8\r\n0 3FF\r\n"},
        {"empty name", false, "FNAME= R5F100LE\r\nBLKNUM=8\r\n0 3FF\r\n"},
        {"no family key in the name", false, "FNAME=XYZ123\r\nBLKNUM=8\r\n0 3FF\r\n"},
        {"a key with lower-case letters never matches", false,
         "FNAME=R5F9000\r\nBLKNUM=8\r\n0 3FF\r\n"},
        {"no BLKNUM=", false, "FNAME=R5F100LE\r\n0 3FF\r\n"},
        {"BLKNUM without digits", false, "FNAME=R5F100LE\r\nBLKNUM=x\r\n0 3FF\r\n"},
        {"BLKNUM 0", false, "FNAME=R5F100LE\r\nBLKNUM=0\r\n0 3FF\r\n"},
        {"no block line", false, "FNAME=R5F100LE\r\nBLKNUM=8\r\n"},
        {"block end not hexadecimal", false, "FNAME=R5F100LE\r\nBLKNUM=8\r\n0 \r\n"},
        {"blocks past 4 GiB", false, "FNAME=R5F100LE\r\nBLKNUM=2\r\n0 FFFFFFFE\r\n"},
        {"no BLK=", true, "FNAME=R5F100LE\r\nBLKNUM=8\r\n"},
        {"first group without a count", true, "FNAME=R5F100LE\r\nBLKNUM=8\r\nBLK=1, 0x0 0x3FF\r\n"},
        {"fewer blocks than BLKNUM without a second group", true,
         "FNAME=R5F100LE\r\nBLKNUM=8\r\nBLK=1, 0x0 0x3FF 4\r\n"},
        {"second group incomplete", true,
         "FNAME=R5F100LE\r\nBLKNUM=8\r\nBLK=1, 0x0 0x3FF 4\r\nBLK=2, 0xF1000\r\n"},
        {"second group below address 0", true,
         "FNAME=R5F100LE\r\nBLKNUM=8\r\nBLK=1, 0x0 0x3FF 4\r\nBLK=2, 0 0x10 4\r\n"},
    };
    // Every refusal must also say why, so an empty reason fails the case too.
    for (const Case& c : cases) {
        std::string why;
        auto r = c.pr5 ? parsePr5Text(c.text, table(), &why) : parsePrmText(c.text, table(), &why);
        EXPECT_FALSE(r) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(ImportText, LineEndsAndEncodingsOfLinuxEditors) {
    // LF line ends, a name ending the line, and lower-case hexadecimal.
    auto r = parsePrmText("fname=r5f100le\nblknum=64\n0 000003ff\n", table());
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->modelName, "R5F100LE");
    EXPECT_EQ(chipFields(*r).regions, (std::vector<ChipRegion>{{RegionCodeFlash, 0, 0xFFFF}}));

    // Tabs and doubled spaces separate fields, and BLKNUM 72 is the two groups' 64 + 8 blocks.
    auto two = parsePr5Text(
        "FNAME=R5F100LE\nBLKNUM=72\nBLK=1, 0x0 0x3ff 64\nBLK=2,\t0xF1000  0xF13FF 8", table());
    ASSERT_TRUE(two);
    EXPECT_EQ(chipFields(*two).regions.back(), (ChipRegion{RegionDataFlash, 0xF1000, 0xF2FFF}));
}

TEST(ImportText, FamiliesWithOtherGeometry) {
    // HCS12 records carry sectors; R8C records no geometry at all.
    auto hcs = parsePrmText("FNAME=MC9S12C32\r\nBLKNUM=32\r\n0 3FF\r\n", table());
    ASSERT_TRUE(hcs);
    EXPECT_EQ(chipGeometry(*hcs).sectorCount, 32u);
    EXPECT_EQ(chipGeometry(*hcs).sectorSize, 0x400u);
    auto r8c = parsePrmText("FNAME=R5F21132\r\nBLKNUM=8\r\n0 3FF\r\n", table());
    ASSERT_TRUE(r8c);
    // Type ids above 255 are accepted, since the table allows values up to 65535.
    EXPECT_EQ(r8c->typeId, 257);
    EXPECT_EQ(chipFields(*r8c).regions.size(), 1u);
}

TEST(ImportFile, UnreadableFileFails) {
    std::string why;
    // A file that cannot be read yields no record and a reason containing "cannot read".
    EXPECT_FALSE(importPrmFile("/nonexistent/x.prm", table(), &why));
    EXPECT_NE(why.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace bx::chipdb
