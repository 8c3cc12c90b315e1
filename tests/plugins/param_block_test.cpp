// Parameter blocks built by each plug-in, byte by byte, driven through
// ChipDlgInterface with the page worked on the headless backend.
#include <functional>

#include "plugin_host.h"

namespace bx::plugin::test {
namespace {

using chipdb::ChipRecord;
using Record = std::unique_ptr<ChipRecord>;

constexpr size_t O = param::kOptionsAt;  // options section
constexpr size_t C = param::kChipAt;     // chip section

// Region k of a chip section with a 36-byte header (R8C: 28).
constexpr size_t region(int k, size_t header = 36) {
    // Chip section layout: header, a 4-byte region count, then 12-byte regions of type, start and
    // end. With the default header region(1) is C + 36 + 4 + 12 = C + 52; with Talmer's 28-byte
    // header region(0, 28) is C + 32.
    return C + header + 4 + 12 * static_cast<size_t>(k);
}

// One expected little-endian value in a built block: width bytes read at offset.
struct Field {
    size_t offset;
    int width;  // 1, 2 or 4
    uint32_t value;
};

uint32_t read(const std::vector<uint8_t>& b, const Field& f) {
    // Reading past the end gives a fixed marker and does not touch memory beyond the vector, so a
    // block that is too short shows up as a mismatch in expectFields.
    if (f.offset + static_cast<size_t>(f.width) > b.size()) return 0xDEADBEEF;
    const uint8_t* p = b.data() + f.offset;
    return f.width == 1 ? p[0] : f.width == 2 ? param::getLe16(p) : param::getLe32(p);
}

void expectFields(const std::vector<uint8_t>& block, const std::vector<Field>& fields) {
    // Each mismatch names its offset, so one failing case reports every wrong field.
    for (const Field& f : fields) EXPECT_EQ(read(block, f), f.value) << "at offset " << f.offset;
}

// Code region 0 - 0xFFFF plus a type-1 region, with 64 blocks of 1024 that together cover the code
// region exactly.
Record rl78() {
    return chip(64, 67, "R5F100LE", {{0, 0, 0xFFFF}, {1, 0xF1000, 0xF1FFF}}, blocks(64, 1024));
}
// The same ids with only a 12 KB code region, 12 blocks of 1024.
Record rl78CodeOnly() {
    return chip(64, 67, "R5F100LA", {{0, 0, 0x2FFF}}, blocks(12, 1024));
}
// A code region and a type-1 region with 8 blocks of 1024, shown on the Orvik page.
Record k0s() {
    return chip(96, 96, "UPD78F9234", {{0, 0, 0x1FFF}, {1, 0x8000, 0x80FF}}, blocks(8, 1024));
}
// One code region with 60 blocks, shown on the Dorwin page.
Record k0() {
    return chip(32, 33, "UPD78F0547", {{0, 0, 0xDFFF}}, blocks(60, 1024));
}
// No block geometry; regions of types 0, 1, 0, with the type-1 region between the two code
// regions.
Record r8c() {
    return chip(256, 257, "R5F21134",
                {{0, 0x8000, 0xBFFF}, {1, 0x2400, 0x2BFF}, {0, 0x10000, 0x13FFF}});
}
// The type-3 region is listed before the code region; the geometry is 48 sectors of 0x400 plus one
// EEPROM sector of 0x400.
Record hcs12() {
    return chip(192, 192, "MC9S12C32", {{3, 0x400, 0x7FF}, {0, 0x4000, 0xFFFF}},
                sectors(48, 0x400, 1, 0x400));
}

// A block of the 36-byte layout with the given chip type id, options baud
// and auto-program word and chip flags 28..33 all set.
std::vector<uint8_t> foreignBlock(uint16_t typeId, uint32_t baud, uint32_t word16) {
    // 4 + 52 + 40 bytes: the length word, the 52-byte options section and a 40-byte chip section,
    // which is the 36-byte header plus a zero region count and no regions.
    std::vector<uint8_t> b(4 + 52 + 40, 0);
    // The length word counts everything after itself, 92 bytes.
    param::putLe32(b.data(), 52 + 40);
    param::putLe16(&b[O], 52);
    b[O + param::OptVoltage] = 1;
    b[O + param::OptEndAction] = 1;
    param::putLe32(&b[O + param::OptBaud], baud);
    param::putLe32(&b[O + param::OptAutoProgram], word16);
    param::putLe16(&b[C], 40);
    param::putLe16(&b[C + 2], typeId);
    param::putLe16(&b[C + 24], 8);
    // All of chip bytes 28 to 33 are 1, so a case can see which of them a plug-in keeps and which
    // it overrides after loading.
    for (size_t at = 28; at <= 33; ++at) b[C + at] = 1;
    return b;
}

// One block scenario: act runs after the record's page is shown, length is the expected L, and
// fields lists the bytes to match beyond the checks every case shares.
struct BlockCase {
    const char* name;
    const char* plugin;
    int page;
    Record (*record)();
    std::function<void(PluginHost&)> act;  // after the record's page is shown
    uint32_t length;                       // body length L
    std::vector<Field> fields;
};
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.plugin << " " << c.name;
}

class ParamBlockBytes : public testing::TestWithParam<BlockCase> {};

TEST_P(ParamBlockBytes, BuildsTheBlock) {
    const BlockCase& c = GetParam();
    PluginHost host(c.plugin, c.page);
    Record rec = c.record();
    // The record is shown before act and build, so the page's controls match the chip.
    host.show(rec.get());
    if (c.act) c.act(host);
    // An empty block would mean the plug-in refused the record, as the family tests show for
    // foreign ids.
    const std::vector<uint8_t> block = host.build(*rec);
    ASSERT_FALSE(block.empty());
    // The first four bytes hold L, the length of everything after them.
    EXPECT_EQ(param::getLe32(block.data()), c.length);
    EXPECT_EQ(block.size(), c.length + 4);
    // Every plug-in writes the section lengths and the count-limit word.
    EXPECT_EQ(param::getLe16(&block[O]), 52);
    EXPECT_EQ(param::getLe32(&block[O + 12]), 0xFFFFFFFFu);
    // Each block carries the shown record's typeId at C + 2.
    EXPECT_EQ(param::getLe16(&block[C + 2]), rec->typeId);
    expectFields(block, c.fields);
}

void click(PluginHost& h, int id) {
    // Reports the control id when the page refuses the click or selection.
    EXPECT_TRUE(h.page().click(id)) << id;
}
void select(PluginHost& h, int id, int index) {
    EXPECT_TRUE(h.page().selectItem(id, index)) << id;
}

// Quenby cases: with the data option off only region 0 is written, so the chip section is 36 + 4 +
// 12 = 52 bytes and L = 52 + 52 = 104. Ticking it keeps both regions, 36 + 4 + 24 = 64 and L =
// 116, writes the data flag at C + 33 and copies region 1 from the record. The count appears at C
// + 22 and as the 4-byte word at C + 36 before the regions.
INSTANTIATE_TEST_SUITE_P(
    Quenby, ParamBlockBytes,
    testing::Values(
        BlockCase{"data_flash_off_leaves_the_last_region_out",
                  "Quenby",
                  148,
                  rl78,
                  nullptr,
                  104,
                  {{C, 2, 52},
                   {C + 22, 2, 1},
                   {C + 36, 4, 1},
                   {C + 33, 1, 0},
                   {region(0) + 8, 4, 0xFFFF}}},
        BlockCase{"data_flash_on_keeps_both_regions",
                  "Quenby",
                  148,
                  rl78,
                  [](PluginHost& h) { click(h, IdDataOp); },
                  116,
                  {{C, 2, 64},
                   {C + 22, 2, 2},
                   {C + 33, 1, 1},
                   {region(1), 4, 1},
                   {region(1) + 4, 4, 0xF1000},
                   {region(1) + 8, 4, 0xF1FFF}}},
        BlockCase{"one_region_chip_always_one_region",
                  "Quenby",
                  148,
                  rl78CodeOnly,
                  nullptr,
                  104,
                  {{C + 22, 2, 1}, {C + 24, 2, 12}, {region(0) + 8, 4, 0x2FFF}}},
        BlockCase{"blocks_2_to_5_narrow_region_0",
                  "Quenby",
                  148,
                  rl78,
                  [](PluginHost& h) {
                      // With 1024-byte blocks, blocks 2 to 5 narrow region 0 to 2 * 1024 = 0x800
                      // through 6 * 1024 - 1 = 0x17FF.
                      select(h, IdStartBlock, 2);
                      select(h, IdEndBlock, 5);
                  },
                  104,
                  {{region(0) + 4, 4, 0x800}, {region(0) + 8, 4, 0x17FF}}},
        BlockCase{"reversed_range_is_the_full_range",
                  "Quenby",
                  148,
                  rl78,
                  [](PluginHost& h) {
                      // A start after the end is not swapped: the block keeps the chip's whole
                      // region, 0 to 0xFFFF.
                      select(h, IdStartBlock, 5);
                      select(h, IdEndBlock, 2);
                  },
                  104,
                  {{region(0) + 4, 4, 0}, {region(0) + 8, 4, 0xFFFF}}},
        BlockCase{"data_flag_cleared_without_a_data_region",
                  "Quenby",
                  148,
                  rl78CodeOnly,
                  [](PluginHost& h) {
                      // Tick it on a chip with data flash, then come back.
                      Record other = rl78();
                      // The page is kept across shows, so the box ticked here carries over to the
                      // next record.
                      h.show(other.get());
                      click(h, IdDataOp);
                      Record back = rl78CodeOnly();
                      h.show(back.get());
                      // The box is still ticked on the page, yet the block writes 0 at C + 33
                      // because rl78CodeOnly has no type-1 region.
                      EXPECT_TRUE(h.page().isChecked(IdDataOp));
                  },
                  104,
                  {{C + 33, 1, 0}}},
        BlockCase{"security_off_keeps_the_held_forbid_flags",
                  "Quenby",
                  148,
                  rl78,
                  [](PluginHost& h) {
                      // Ticking security first enables the four forbid boxes so their clicks take;
                      // unticking it writes 0 at C + 28, while the flags held for the four boxes
                      // still come out as 1 at C + 29 to C + 32.
                      click(h, IdSecurity);
                      for (int id :
                           {IdForbidChipErase, IdForbidBoot, IdForbidProgram, IdForbidBlockErase})
                          click(h, id);
                      click(h, IdSecurity);
                  },
                  104,
                  {{C + 28, 1, 0}, {C + 29, 1, 1}, {C + 30, 1, 1}, {C + 31, 1, 1}, {C + 32, 1, 1}}},
        BlockCase{
            "combos_and_auto_program",
            "Quenby",
            148,
            rl78,
            [](PluginHost& h) {
                // Voltage index 2 is written as 2 at O + 6, end action index 1 as 1 at O + 3, baud
                // index 3 as 1000000 at O + 8, and the auto-program box as 1 at O + 16, with O +
                // 17 left 0.
                select(h, IdVoltage, 2);
                select(h, IdEndAction, 1);
                select(h, IdBaud, 3);
                click(h, IdAutoProgram);
            },
            104,
            {{O + 3, 1, 1}, {O + 6, 1, 2}, {O + 8, 4, 1000000}, {O + 16, 1, 1}, {O + 17, 1, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Orvik and Dorwin write fixed options, 115200 baud and all ones at O + 16, whatever a loaded
// block held. After loading, Orvik writes 0 at C + 29 and C + 33 but keeps C + 28 and C + 30 to C
// + 32, takes C + 24 and C + 26 from the record's 8 blocks of 1024, and copies both regions with
// no data click, so L is 116. Dorwin keeps the loaded 1 at C + 29, writes 0 at C + 33 and takes 60
// blocks from its record.
INSTANTIATE_TEST_SUITE_P(
    OrvikDorwin, ParamBlockBytes,
    testing::Values(BlockCase{"orvik_fixed_fields_override_a_loaded_block",
                              "Orvik",
                              1004,
                              k0s,
                              [](PluginHost& h) { h.load(foreignBlock(0x60, 250000, 1)); },
                              116,
                              {{O + 3, 1, 1},
                               {O + 6, 1, 1},
                               {O + 8, 4, 115200},
                               {O + 16, 4, 0xFFFFFFFF},
                               {C + 28, 1, 1},
                               {C + 29, 1, 0},
                               {C + 30, 1, 1},
                               {C + 31, 1, 1},
                               {C + 32, 1, 1},
                               {C + 33, 1, 0},
                               {C + 24, 2, 8},
                               {C + 26, 2, 1024}}},
                    BlockCase{"orvik_copies_every_region",
                              "Orvik",
                              1004,
                              k0s,
                              nullptr,
                              116,
                              {{O + 8, 4, 115200},
                               {O + 16, 4, 0xFFFFFFFF},
                               {C + 22, 2, 2},
                               {region(1), 4, 1},
                               {region(1) + 8, 4, 0x80FF},
                               {C + 28, 4, 0}}},
                    BlockCase{"dorwin_keeps_the_boot_flag",
                              "Dorwin",
                              148,
                              k0,
                              [](PluginHost& h) { h.load(foreignBlock(0x21, 500000, 0)); },
                              104,
                              {{O + 8, 4, 115200},
                               {O + 16, 4, 0xFFFFFFFF},
                               {C + 28, 1, 1},
                               {C + 29, 1, 1},
                               {C + 32, 1, 1},
                               {C + 33, 1, 0},
                               {C + 24, 2, 60}}},
                    BlockCase{"dorwin_security_boxes",
                              "Dorwin",
                              148,
                              k0,
                              [](PluginHost& h) {
                                  // Dorwin's security box enables the forbid boxes; the boot and
                                  // program ticks give 1 at C + 29 and C + 30, the other two stay
                                  // 0, and voltage index 1 writes 1 at O + 6.
                                  click(h, IdSecurity);
                                  click(h, IdForbidBoot);
                                  click(h, IdForbidProgram);
                                  select(h, IdVoltage, 1);
                              },
                              104,
                              {{O + 6, 1, 1},
                               {C + 28, 1, 1},
                               {C + 29, 1, 1},
                               {C + 30, 1, 1},
                               {C + 31, 1, 0},
                               {C + 32, 1, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Talmer's header is 28 bytes; C + 20 holds 28, the offset of the 4-byte region count, and C + 24
// is the data flag. Without the data option the type-1 region is dropped and both code regions
// remain, so the chip section is 28 + 4 + 24 = 56 and L = 52 + 56 = 108.
INSTANTIATE_TEST_SUITE_P(Talmer, ParamBlockBytes,
                         testing::Values(BlockCase{"regions_0_1_0_without_data_flash",
                                                   "Talmer",
                                                   148,
                                                   r8c,
                                                   nullptr,
                                                   52 + 32 + 24,
                                                   {{C, 2, 56},
                                                    {C + 20, 2, 28},
                                                    {C + 22, 2, 2},
                                                    {C + 24, 1, 0},
                                                    {C + 28, 4, 2},
                                                    {region(0, 28), 4, 0},
                                                    {region(0, 28) + 4, 4, 0x8000},
                                                    {region(1, 28), 4, 0},
                                                    {region(1, 28) + 4, 4, 0x10000},
                                                    {region(1, 28) + 8, 4, 0x13FFF},
                                                    {O + 8, 4, 115200}}},
                                         BlockCase{"regions_0_1_0_with_data_flash",
                                                   "Talmer",
                                                   148,
                                                   r8c,
                                                   [](PluginHost& h) {
                                                       // With the data option all three regions stay in
                                                       // record order, 28 + 4 + 36 = 68, and region 1 is
                                                       // the type-1 region at 0x2400; baud index 2 writes
                                                       // 500000.
                                                       click(h, IdDataOp);
                                                       select(h, IdBaud, 2);
                                                       click(h, IdAutoProgram);
                                                   },
                                                   52 + 32 + 36,
                                                   {{C, 2, 68},
                                                    {C + 22, 2, 3},
                                                    {C + 24, 1, 1},
                                                    {C + 28, 4, 3},
                                                    {region(1, 28), 4, 1},
                                                    {region(1, 28) + 4, 4, 0x2400},
                                                    {O + 8, 4, 500000},
                                                    {O + 16, 1, 1}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Lusker writes 0 as baud and appends a 128-byte area after the chip section. The type-3 region
// comes first in the record but is left out while the data option is off, leaving one code region:
// chip section 52 and L = 52 + 52 + 128. The sector geometry fills C + 24 to C + 31, and the data
// flag is at C + 32.
INSTANTIATE_TEST_SUITE_P(Lusker, ParamBlockBytes,
                         testing::Values(BlockCase{"eeprom_first_and_off_is_left_out",
                                                   "Lusker",
                                                   148,
                                                   hcs12,
                                                   nullptr,
                                                   52 + 40 + 12 + 128,
                                                   {{O + 8, 4, 0},
                                                    {C + 22, 2, 1},
                                                    {C + 36, 4, 1},
                                                    {region(0), 4, 0},
                                                    {region(0) + 4, 4, 0x4000},
                                                    {region(0) + 8, 4, 0xFFFF},
                                                    {C + 24, 2, 48},
                                                    {C + 26, 2, 0x400},
                                                    {C + 28, 2, 1},
                                                    {C + 30, 2, 0x400},
                                                    {C + 32, 1, 0}}},
                                         BlockCase{"eeprom_on_and_sectors_2_to_3",
                                                   "Lusker",
                                                   148,
                                                   hcs12,
                                                   [](PluginHost& h) {
                                                       // With the data option on, the type-3 region is kept
                                                       // whole as region 0 and the sector range 2 to 3
                                                       // narrows the code region: 0x4000 + 2 * 0x400 =
                                                       // 0x4800 through 0x4000 + 4 * 0x400 - 1 = 0x4FFF.
                                                       click(h, IdDataOp);
                                                       select(h, IdStartBlock, 2);
                                                       select(h, IdEndBlock, 3);
                                                       click(h, IdAutoProgram);
                                                   },
                                                   52 + 40 + 24 + 128,
                                                   {{C + 22, 2, 2},
                                                    {C + 32, 1, 1},
                                                    {O + 16, 1, 1},
                                                    {region(0), 4, 3},
                                                    {region(0) + 4, 4, 0x400},
                                                    {region(0) + 8, 4, 0x7FF},
                                                    {region(1), 4, 0},
                                                    {region(1) + 4, 4, 0x4800},
                                                    {region(1) + 8, 4, 0x4FFF}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParamBlock, QuenbyWholeBlock) {
    PluginHost host("Quenby", 148);
    Record rec = rl78();
    host.show(rec.get());
    // Only region 0 appears because the data option is off, so L is 104 and the block is 108
    // bytes.
    std::string expected =
        "68000000 "  // L = 104
        // options: length, end action, voltage, baud, limit, auto, custom ID
        "3400 00 00 0000 00 00 00c20100 ffffffff 00000000 00000000 00000000 "
        "000000000000000000000000000000000000000000000000 "
        // chip: length, type id, name, count offset, n, blocks, block size, flags, n
        "3400 4300 5235463130304c450000000000000000 2400 0100 4000 0004 000000000000 0000 "
        "01000000 "
        // region 0: type, start, end
        "00000000 00000000 ffff0000";
    // Dropping the grouping spaces leaves one unbroken hex string to compare against.
    std::erase(expected, ' ');
    EXPECT_EQ(hex(host.build(*rec)), expected);
}

TEST(ParamBlock, LuskerBlockCarriesTheLoaderName) {
    PluginHost lusker("Lusker", 148);
    Record rec = hcs12();
    lusker.show(rec.get());
    const std::vector<uint8_t> block = lusker.build(*rec);
    // The length word, options, a one-region chip section of 52 bytes and the 128-byte trailing
    // area.
    ASSERT_EQ(block.size(), 4 + 52 + 52 + 128u);
    // The trailing area holds the loader file name followed by zeros up to 128 bytes.
    const std::string area(block.end() - 128, block.end());
    EXPECT_EQ(area, std::string("HCS12.bin") + std::string(128 - 9, '\0'));
}

TEST(ParamBlock, LuskerBlockIs128BytesLongerThanQuenbys) {
    std::vector<uint8_t> quenbyBlock, luskerBlock;
    {
        PluginHost quenby("Quenby", 148);
        Record rec = rl78();
        quenby.show(rec.get());
        quenbyBlock = quenby.build(*rec);
    }
    {
        PluginHost lusker("Lusker", 148);
        Record rec = hcs12();
        lusker.show(rec.get());
        luskerBlock = lusker.build(*rec);
    }
    // Both chips give one region with the data option off, so the only difference is Lusker's
    // 128-byte area.
    EXPECT_EQ(luskerBlock.size(), quenbyBlock.size() + 128);
}

TEST(ParamBlock, LongModelNamesKeepFifteenBytes) {
    PluginHost host("Lusker", 148);
    Record rec = chip(192, 192, "MC9S12XEP100MALV", {{0, 0x4000, 0x7FFF}}, sectors(16, 1024, 0, 0));
    host.show(rec.get());
    const std::vector<uint8_t> block = host.build(*rec);
    // The name field is the 16 bytes from C + 4; a 16-character model keeps its first 15
    // characters and ends with a zero byte.
    EXPECT_EQ(std::string(block.begin() + C + 4, block.begin() + C + 20),
              std::string("MC9S12XEP100MAL") + '\0');
}

// --- type 2: restoring the page from a saved block ---

TEST(LoadParams, QuenbyRestoresEverythingButTheRange) {
    std::vector<uint8_t> saved;
    Record rec = rl78();
    {
        PluginHost host("Quenby", 148);
        host.show(rec.get());
        select(host, IdVoltage, 1);
        select(host, IdEndAction, 1);
        select(host, IdBaud, 2);
        select(host, IdStartBlock, 2);
        select(host, IdEndBlock, 5);
        click(host, IdDataOp);
        click(host, IdAutoProgram);
        click(host, IdSecurity);
        click(host, IdForbidBoot);
        // The saved block carries the narrowed range 0x800 to 0x17FF along with every option set
        // above.
        saved = host.build(*rec);
    }
    PluginHost host("Quenby", 148);
    host.load(saved);  // before the page is shown, as the dialog does
    // Loading restores the combos and boxes, including the forbid box that depends on security,
    // with no record shown.
    ui::HeadlessDialog& page = host.page();
    EXPECT_EQ(page.currentIndex(IdVoltage), 1);
    EXPECT_EQ(page.currentIndex(IdEndAction), 1);
    EXPECT_EQ(page.currentIndex(IdBaud), 2);
    EXPECT_TRUE(page.isChecked(IdDataOp));
    EXPECT_TRUE(page.isChecked(IdAutoProgram));
    EXPECT_TRUE(page.isChecked(IdSecurity));
    EXPECT_TRUE(page.isChecked(IdForbidBoot));
    EXPECT_TRUE(page.isEnabled(IdForbidBoot));
    EXPECT_FALSE(page.isChecked(IdForbidProgram));
    // The range combos are sized from the loaded block count, 64, and reset to the full range 0 to
    // 63, not the saved 2 to 5.
    EXPECT_EQ(page.itemCount(IdStartBlock), 64);
    EXPECT_EQ(page.currentIndex(IdStartBlock), 0);
    EXPECT_EQ(page.currentIndex(IdEndBlock), 63);

    host.show(rec.get());
    std::vector<uint8_t> rebuilt = host.build(*rec);
    ASSERT_EQ(rebuilt.size(), saved.size());
    // Rebuilt with the reset range, region 0 covers the whole 0 to 0xFFFF.
    expectFields(rebuilt, {{region(0) + 4, 4, 0}, {region(0) + 8, 4, 0xFFFF}});
    // Apart from region 0's range, the same block.
    for (size_t at = region(0) + 4; at < region(0) + 12; ++at) rebuilt[at] = saved[at];
    EXPECT_EQ(rebuilt, saved);
}

TEST(LoadParams, UnlistedBaudShowsTheFirstItemAndIsKept) {
    PluginHost host("Quenby", 148);
    Record rec = rl78();
    std::vector<uint8_t> block = foreignBlock(0x43, 9600, 1);
    // 9600 is not a baud item, so the combo shows item 0, yet the loaded value is still written
    // until another item is chosen; item 1 then writes 250000.
    host.load(block);
    host.show(rec.get());
    EXPECT_EQ(host.page().currentIndex(IdBaud), 0);
    expectFields(host.build(*rec), {{O + 8, 4, 9600}, {O + 16, 1, 1}});
    select(host, IdBaud, 1);
    expectFields(host.build(*rec), {{O + 8, 4, 250000}});
}

TEST(LoadParams, SecurityOffClearsTheForbidFlags) {
    PluginHost host("Quenby", 148);
    Record rec = rl78();
    std::vector<uint8_t> block = foreignBlock(0x43, 115200, 0);
    // The foreign block sets every forbid flag, but with the security byte zeroed the load clears
    // them all.
    block[C + 28] = 0;
    host.load(block);
    for (int id : {IdForbidChipErase, IdForbidBoot, IdForbidProgram, IdForbidBlockErase}) {
        EXPECT_FALSE(host.page().isChecked(id));
        EXPECT_FALSE(host.page().isEnabled(id));
    }
    host.show(rec.get());
    expectFields(host.build(*rec), {{C + 28, 4, 0}});
    // Ticking security again restores nothing: the flags were cleared.
    click(host, IdSecurity);
    EXPECT_FALSE(host.page().isChecked(IdForbidBoot));
    // Security enables the boxes again, but none becomes checked.
    EXPECT_TRUE(host.page().isEnabled(IdForbidBoot));
}

TEST(LoadParams, OtherFamiliesAndShortBlocksAreIgnored) {
    PluginHost host("Quenby", 148);
    host.load(foreignBlock(0x60, 500000, 1));  // a 78K0S block
    // A block for another family leaves the page at its defaults.
    EXPECT_EQ(host.page().currentIndex(IdBaud), 0);
    std::vector<uint8_t> cut = foreignBlock(0x43, 500000, 1);
    param::putLe32(cut.data(), 52 + 20);  // no whole chip header
    host.load(cut);
    // A length too short for the chip header also leaves the page untouched.
    EXPECT_EQ(host.page().currentIndex(IdBaud), 0);
    // Loading with a null block must simply return.
    host.call(nullptr, PLUGIN_LOAD_PARAMS);
}

TEST(LoadParams, TalmerAndLuskerRestoreTheirControls) {
    {
        PluginHost host("Talmer", 148);
        // A Talmer block with a bare 32-byte chip section, the 28-byte header plus a zero region
        // count; 250000 is baud item 1, and the byte at C + 24 is the data flag.
        std::vector<uint8_t> b(4 + 52 + 32, 0);
        param::putLe32(b.data(), 52 + 32);
        param::putLe32(&b[O + 8], 250000);
        b[O + 16] = 1;
        param::putLe16(&b[C + 2], 0x121);
        b[C + 24] = 1;
        host.load(b);
        EXPECT_EQ(host.page().currentIndex(IdBaud), 1);
        EXPECT_TRUE(host.page().isChecked(IdDataOp));
        EXPECT_TRUE(host.page().isChecked(IdAutoProgram));
    }
    {
        PluginHost host("Lusker", 148);
        std::vector<uint8_t> b = foreignBlock(0xC4, 0, 1);
        // A sector count of 20 at C + 24 rebuilds the range combos with 20 items and the end at
        // 19; C + 32 is the data flag.
        param::putLe16(&b[C + 24], 20);
        b[C + 32] = 1;
        host.load(b);
        EXPECT_EQ(host.page().itemCount(IdStartBlock), 20);
        EXPECT_EQ(host.page().currentIndex(IdEndBlock), 19);
        EXPECT_TRUE(host.page().isChecked(IdDataOp));
        EXPECT_TRUE(host.page().isChecked(IdAutoProgram));
    }
}

}  // namespace
}  // namespace bx::plugin::test
