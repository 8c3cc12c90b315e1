// The main window's code files, driven as an operator would: the file
// dialog and the address dialog answered from scripts, buttons clicked, and
// the list, the info line, the message boxes and the log read back.
#include "app/main_window_code_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/address_dialog.h"
#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "app/main_window_template.h"
#include "codedata/code_texts.h"
#include "param_block_bytes.h"
#include "platform/atomic_file.h"
#include "platform/headless_loop.h"
#include "record_text.h"
#include "temp_dir.h"
#include "ui/headless/headless_backend.h"

namespace bx::app {
namespace {

using codedata::ChipContext;
using codedata::ChipRegion;
using codedata::test::Bytes;
using codedata::test::counting;
using codedata::test::ihex;
using codedata::test::ihexEnd;
using codedata::test::joinLines;

const char kIni[] =
    "START\r\n"
    "SERIES_NAME(\"Dorwin.dll\",32,\"UPD78F05\",\"78K0\",\"\",0)\r\n";

// A chip with one code region 0x0000-0x7FFF and the summing checksum.
const ChipContext kPlainChip{0x20, 0x21, {{0, 0x0000, 0x7FFF}}};

class CodeFilesTest : public ::testing::Test {
  protected:
    CodeFilesTest() {
        EXPECT_EQ(writeFileAtomic(data.file("bx.ini"), kIni), FileOk);
        dialog = backend.createDialog(mainWindowTemplate(), nullptr);
        MainWindowContext context;
        context.dataDir = data.path();
        context.now = [] { return LocalTime{2024, 6, 1, 9, 30, 15}; };
        context.backend = &backend;
        window = std::make_unique<MainWindow>(*dialog, loop, context);
        main().setVisible(true);
        EXPECT_TRUE(window->initDialog());
    }

    ui::HeadlessDialog& main() { return static_cast<ui::HeadlessDialog&>(*dialog); }
    CodeFiles& files() { return window->codeFiles; }

    std::string write(const std::string& name, std::string_view bytes) {
        const std::string path = data.file(name);
        codedata::test::writeFile(path, bytes);
        return path;
    }
    // "添加" with the file dialog answering `path`.
    bool add(const std::string& path) {
        backend.queueFileAnswer(path);
        return main().click(kAddFileButton);
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& box : backend.messageBoxes()) out.push_back(box.text);
        return out;
    }
    std::vector<std::string> row(int index) {
        return {main().cell(kCodeFileList, index, 0), main().cell(kCodeFileList, index, 1)};
    }
    std::string info() { return main().text(kInfoStatic); }
    std::string logText() { return main().text(kLogEdit); }
    // F6 on the main window: unlocks or locks the fill controls.
    void pressF6() { EXPECT_TRUE(main().key(true, ui::KeyF6)); }

    test::TempDir data;
    HeadlessLoop loop;
    ui::HeadlessBackend backend;
    std::unique_ptr<ui::Dialog> dialog;
    std::unique_ptr<MainWindow> window;
};

// Intel HEX text of `bytes` from `start` (below 0x10000) in 16-byte records.
std::string hexOf(uint16_t start, const Bytes& bytes) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size(); at += 16) {
        const size_t n = std::min<size_t>(16, bytes.size() - at);
        lines.push_back(
            ihex(0, uint16_t(start + at), Bytes(bytes.begin() + at, bytes.begin() + at + n)));
    }
    lines.push_back(ihexEnd());
    return joinLines(lines);
}

// Records at 0x0000-0x001F and 0x0030-0x003F: one block after loading, the
// 16-byte gap filled with 0xFF.
std::string hexWithGap() {
    return joinLines({ihex(0, 0x0000, counting(0, 16)), ihex(0, 0x0010, counting(16, 16)),
                      ihex(0, 0x0030, counting(48, 16)), ihexEnd()});
}

TEST_F(CodeFilesTest, AddingAHexFileShowsItsRowAndTheInfoLine) {
    files().chip = kPlainChip;
    main().setChecked(kFillCheck, false);
    const std::string path = write("app.hex", hexWithGap());
    ASSERT_TRUE(add(path));

    ASSERT_EQ(backend.fileDialogs().size(), 1u);
    EXPECT_EQ(backend.fileDialogs()[0].kind, ui::FileDialogKind::Open);
    EXPECT_EQ(backend.fileDialogs()[0].filter,
              "Data Files (*.hex;*.hxf;*hxb;*s19;*mot;*.bin)|*.hex; *.hxf; *.hxb; *.s19; *.mot; "
              "*.bin|Hex Files (*.hex; *.hxf; *.hxb)|*.hex; *.hxf; *.hxb|Mot Files (*.mot; "
              "*.s19)|*.mot; *.s19||");
    EXPECT_TRUE(boxTexts().empty());

    ASSERT_EQ(main().rowCount(kCodeFileList), 1);
    EXPECT_EQ(row(0), (std::vector<std::string>{path, "64(0.062kb)"}));
    EXPECT_EQ(window->codeFileCount, 1);
    ASSERT_EQ(files().images.size(), 1u);
    ASSERT_EQ(files().images[0].blocks.size(), 1u);
    EXPECT_EQ(files().images[0].blocks[0].bytes[0x20], 0xFF);

    // 0..47 once, 16 gap bytes of 0xFF: the negated sum.
    uint32_t sum = 16 * 0xFF;
    for (int b = 0; b < 16; ++b) sum += b + 0 + (b + 16) + (b + 48);
    char expected[64];
    std::snprintf(expected, sizeof expected, "数据大小:64(0.06kb), 校验和:0x%04x",
                  unsigned(uint16_t(0u - sum)));
    EXPECT_EQ(info(), expected);
}

TEST_F(CodeFilesTest, CancelledFileDialogAddsNothing) {
    backend.queueFileCancel();
    ASSERT_TRUE(main().click(kAddFileButton));
    EXPECT_EQ(main().rowCount(kCodeFileList), 0);
    EXPECT_EQ(window->codeFileCount, 0);
    EXPECT_TRUE(boxTexts().empty());
}

// The checksum rule follows the chip's series; without a chip nothing is
// composed and the info line stays empty until one is chosen.
TEST_F(CodeFilesTest, InfoLineFollowsTheChip) {
    main().setChecked(kFillCheck, false);
    ASSERT_TRUE(add(write("two.hex", joinLines({ihex(0, 0x10, {0x01, 0x00}), ihexEnd()}))));
    EXPECT_EQ(info(), "");
    EXPECT_EQ(row(0)[1], "2(0.002kb)");

    struct Case {
        uint16_t seriesId;
        const char* info;
    };
    for (const Case& c : {Case{0x60, "数据大小:2(0.00kb), 校验和:0x1b00"},
                          Case{0x40, "数据大小:2(0.00kb), 校验和:0xffff"}}) {
        files().chip = ChipContext{c.seriesId, uint16_t(c.seriesId | 1), {}};
        rebuildCodeImage(*window);
        EXPECT_EQ(info(), c.info) << c.seriesId;
    }
}

TEST_F(CodeFilesTest, LaterFileWinsWhereBothHaveData) {
    files().chip = kPlainChip;
    main().setChecked(kFillCheck, false);
    ASSERT_TRUE(add(write("a.hex", joinLines({ihex(0, 0, {0x01, 0x05}), ihexEnd()}))));
    EXPECT_EQ(info(), "数据大小:2(0.00kb), 校验和:0xfffa");
    ASSERT_TRUE(add(write("b.s19", joinLines({codedata::test::srec('1', 0, {0x02}),
                                              codedata::test::srec('9', 0, {})}))));
    EXPECT_EQ(main().rowCount(kCodeFileList), 2);
    EXPECT_EQ(row(1), (std::vector<std::string>{data.file("b.s19"), "1(0.001kb)"}));
    EXPECT_EQ(info(), "数据大小:2(0.00kb), 校验和:0xfff9");
    EXPECT_EQ(window->codeFileCount, 2);
}

TEST_F(CodeFilesTest, RemoveDropsEveryFile) {
    files().chip = kPlainChip;
    ASSERT_TRUE(add(write("a.hex", hexWithGap())));
    ASSERT_TRUE(add(write("b.hex", hexWithGap())));
    ASSERT_NE(info(), "");

    ASSERT_TRUE(main().click(kRemoveFilesButton));
    EXPECT_EQ(main().rowCount(kCodeFileList), 0);
    EXPECT_EQ(info(), "");
    EXPECT_EQ(window->codeFileCount, 0);
    EXPECT_TRUE(files().images.empty());
    EXPECT_TRUE(files().paths.empty());

    // Adding afterwards starts a fresh list.
    ASSERT_TRUE(add(write("c.hex", joinLines({ihex(0, 0, {0x01}), ihexEnd()}))));
    EXPECT_EQ(main().rowCount(kCodeFileList), 1);
    EXPECT_EQ(row(0)[0], data.file("c.hex"));
}

// Filling on (the window's start value, "FF") cuts the image to the chip's
// region: 0x0100-0x01FF in 0x0000-0x7FFF gives 0x8000 bytes.
TEST_F(CodeFilesTest, FillCheckBoxRebuildsTheImage) {
    files().chip = kPlainChip;
    ASSERT_TRUE(add(write("mid.hex", hexOf(0x0100, Bytes(0x100, 0x00)))));
    const std::string filled = "数据大小:32768(32.00kb), 校验和:0x" + [] {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04x", unsigned(uint16_t(0u - 0xFFu * (0x8000 - 0x100))));
        return std::string(hex);
    }();
    EXPECT_EQ(info(), filled);

    // Locked (the start): the check box refuses the click.
    EXPECT_FALSE(main().click(kFillCheck));
    pressF6();
    EXPECT_TRUE(window->fillUnlocked);
    EXPECT_TRUE(main().isEnabled(kFillCheck));
    EXPECT_TRUE(main().isEnabled(kFillEdit));

    ASSERT_TRUE(main().click(kFillCheck));
    EXPECT_FALSE(main().isChecked(kFillCheck));
    EXPECT_FALSE(main().isEnabled(kFillEdit));
    EXPECT_EQ(info(), "数据大小:256(0.25kb), 校验和:0x0000");

    ASSERT_TRUE(main().click(kFillCheck));
    EXPECT_TRUE(main().isEnabled(kFillEdit));
    EXPECT_EQ(info(), filled);

    // Another fill byte counts from the next rebuild on, not when typed.
    ASSERT_TRUE(main().typeText(kFillEdit, "0"));
    EXPECT_EQ(info(), filled);
    ASSERT_TRUE(main().click(kFillCheck));
    ASSERT_TRUE(main().click(kFillCheck));
    EXPECT_EQ(info(), "数据大小:32768(32.00kb), 校验和:0x0000");

    // F6 again locks both controls; the setting stays as it was.
    pressF6();
    EXPECT_FALSE(main().isEnabled(kFillCheck));
    EXPECT_FALSE(main().isEnabled(kFillEdit));
    EXPECT_TRUE(main().isChecked(kFillCheck));

    // The enable rule on its own: unlocked with the box unchecked, the edit stays off.
    main().setChecked(kFillCheck, false);
    window->fillUnlocked = true;
    applyFillControlState(*window);
    EXPECT_TRUE(main().isEnabled(kFillCheck));
    EXPECT_FALSE(main().isEnabled(kFillEdit));
}

TEST_F(CodeFilesTest, FillTextProblemsAreLoggedAndKeepTheInfoLine) {
    files().chip = kPlainChip;
    ASSERT_TRUE(add(write("a.hex", joinLines({ihex(0, 0, {0x01}), ihexEnd()}))));
    pressF6();
    struct Case {
        const char* fillText;
        const char* logged;
    };
    for (const Case& c : {Case{"", "请输入填充字节!!"}, Case{"G1", "填充值输入有误!!"},
                          Case{" 1", "填充值输入有误!!"}}) {
        ASSERT_TRUE(main().typeText(kFillEdit, c.fillText));
        ASSERT_TRUE(main().click(kFillCheck));  // off: the fill text is not looked at
        const std::string unfilled = info();
        EXPECT_EQ(unfilled, "数据大小:1(0.00kb), 校验和:0xffff");
        const std::string logBefore = logText();
        ASSERT_TRUE(main().click(kFillCheck));  // on
        EXPECT_EQ(logText(), logBefore + "\r\n[09:30:15] " + c.logged) << c.fillText;
        EXPECT_EQ(info(), unfilled) << c.fillText;
    }
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(CodeFilesTest, TooManyRegionsAreLogged) {
    ChipContext chip{0x20, 0x21, {}};
    for (uint32_t k = 0; k < 101; ++k) chip.regions.push_back({0, k * 0x100, k * 0x100 + 0xFF});
    files().chip = chip;
    ASSERT_TRUE(add(write("a.hex", joinLines({ihex(0, 0, {0x01}), ihexEnd()}))));
    EXPECT_TRUE(logText().ends_with("\r\n[09:30:15] 配置ROOM空间错误!!")) << logText();
    EXPECT_EQ(info(), "");
    EXPECT_EQ(main().rowCount(kCodeFileList), 1);  // the file itself is loaded

    chip.regions.resize(100);
    files().chip = chip;
    rebuildCodeImage(*window);
    EXPECT_TRUE(info().starts_with("数据大小:25600(25.00kb), 校验和:0x")) << info();
}

// --- The chip the image is composed for ---

chipdb::ChipFields chipFields(uint16_t seriesId, uint16_t typeId,
                              std::vector<chipdb::ChipRegion> regions) {
    chipdb::ChipFields f;
    f.seriesName = "HCS12";
    f.subseriesName = "XE";
    f.modelName = "MC9S12XEP100";
    f.seriesId = seriesId;
    f.typeId = typeId;
    f.regions = std::move(regions);
    return f;
}

// A banked chip: the file's block at 0x3C8000 lands at 0xF0000, inside the
// parameter block's region; the chip record's own region lies elsewhere.
TEST_F(CodeFilesTest, ChipChangeTakesTheParameterBlocksSection) {
    ASSERT_TRUE(add(write("paged.hex", joinLines({ihex(4, 0, {0x00, 0x3C}),
                                                  ihex(0, 0x8000, {0x11, 0x22}), ihexEnd()}))));
    std::string why;
    const auto record = chipdb::makeChipRecord(chipFields(0xC0, 0xC1, {{0, 0x4000, 0x40FF}}), &why);
    ASSERT_TRUE(record) << why;

    const auto block = codedata::test::paramBlockBytes(0xC1, {{0, 0xF0000, 0xF00FF}});
    codeChipChanged(*window, record.get(), block);
    ASSERT_TRUE(files().chip);
    EXPECT_EQ(files().chip->typeId, 0xC1);
    const uint32_t sum = 0x11 + 0x22 + 0xFF * 254;
    char expected[64];
    std::snprintf(expected, sizeof expected, "数据大小:256(0.25kb), 校验和:0x%04x",
                  unsigned(uint16_t(0u - sum)));
    EXPECT_EQ(info(), expected);

    // A block without a usable chip section: the record's own type id and
    // regions (the mapped data lies outside 0x4000-0x40FF: all fill).
    codeChipChanged(*window, record.get(), {});
    EXPECT_EQ(files().chip->typeId, 0xC1);
    EXPECT_EQ(files().chip->regions.size(), 1u);
    std::snprintf(expected, sizeof expected, "数据大小:256(0.25kb), 校验和:0x%04x",
                  unsigned(uint16_t(0u - 0xFF * 256)));
    EXPECT_EQ(info(), expected);

    // No chip: nothing composed, the info line emptied.
    codeChipChanged(*window, nullptr, {});
    EXPECT_FALSE(files().chip);
    EXPECT_EQ(info(), "");
    rebuildCodeImage(*window);
    EXPECT_EQ(info(), "");
}

TEST_F(CodeFilesTest, ComposedImageIsHandedOut) {
    files().chip = kPlainChip;
    main().setChecked(kFillCheck, false);
    ASSERT_TRUE(add(write("a.hex", joinLines({ihex(0, 0x20, {0x01, 0x02}), ihexEnd()}))));
    codedata::ComposedImage composed;
    ASSERT_EQ(composeCodeImage(*window, &composed), codedata::ComposeOk);
    ASSERT_EQ(composed.image.blocks.size(), 1u);
    EXPECT_EQ(composed.image.blocks[0].start, 0x20u);
    EXPECT_EQ(composed.checksum, 0xfffd);

    removeCodeFiles(*window);
    EXPECT_EQ(composeCodeImage(*window, &composed), codedata::ComposeNothingLoaded);
}

// --- Raw binary files and the address dialog ---

TEST_F(CodeFilesTest, AddressDialogFollowsTheStartText) {
    files().chip = kPlainChip;
    main().setChecked(kFillCheck, false);
    const std::string path = write("boot.BIN", std::string(0x100, '\x5A'));
    bool ran = false;
    backend.onModal(kAddressDialog, [&](ui::HeadlessDialog& d) {
        ran = true;
        EXPECT_EQ(d.caption(), "设置地址");
        EXPECT_EQ(d.owner(), &main());
        EXPECT_EQ(d.text(kStartAddressEdit), "0");
        EXPECT_EQ(d.text(kEndAddressEdit), "FF");
        EXPECT_TRUE(d.isReadOnly(kEndAddressEdit));
        EXPECT_FALSE(d.typeText(kEndAddressEdit, "1234"));
        EXPECT_FALSE(main().click(kAddFileButton));  // the main window waits

        struct Step {
            const char* typed;
            const char* start;  // the start text afterwards
            const char* end;
            bool refused;
        };
        const Step steps[] = {
            {"8000", "8000", "80ff", false},
            {"80zz", "8000", "80ff", true},
            {"", "", "ff", false},
            {"1f000", "1f000", "1f0ff", false},
            {"FFFFFF00", "FFFFFF00", "ffffffff", false},
            {"FFFFFF01", "FFFFFF00", "ffffffff", true},  // past 0xFFFFFFFF
            {"-1", "FFFFFF00", "ffffffff", true},
            {"1F000", "1F000", "1f0ff", false},
            {"0x10", "1F000", "1f0ff", true},
        };
        for (const Step& s : steps) {
            backend.clearRecords();
            ASSERT_TRUE(d.typeText(kStartAddressEdit, s.typed));
            EXPECT_EQ(d.text(kStartAddressEdit), s.start) << s.typed;
            EXPECT_EQ(d.text(kEndAddressEdit), s.end) << s.typed;
            EXPECT_EQ(boxTexts(), s.refused ? std::vector<std::string>{"输入有误!!"}
                                            : std::vector<std::string>{})
                << s.typed;
        }
        ASSERT_TRUE(d.click(ui::IdOk));
    });
    ASSERT_TRUE(add(path));
    EXPECT_TRUE(ran);
    ASSERT_EQ(files().images.size(), 1u);
    ASSERT_EQ(files().images[0].blocks.size(), 1u);
    EXPECT_EQ(files().images[0].blocks[0].start, 0x1F000u);
    EXPECT_EQ(row(0), (std::vector<std::string>{path, "256(0.250kb)"}));
    EXPECT_EQ(info(), "数据大小:256(0.25kb), 校验和:0xa600");  // -(0x5A * 256)
    EXPECT_EQ(window->codeFileCount, 1);
}

TEST_F(CodeFilesTest, AddressDialogOpensWithTheStartAtZero) {
    const std::string path = write("zero.bin", std::string(16, '\x01'));
    backend.onModal(kAddressDialog, [](ui::HeadlessDialog& d) {
        EXPECT_EQ(d.text(kEndAddressEdit), "F");
        d.key(true, ui::KeyReturn);  // Return is OK
        EXPECT_EQ(d.result(), ui::IdOk);
    });
    ASSERT_TRUE(add(path));
    ASSERT_EQ(files().images.size(), 1u);
    EXPECT_EQ(files().images[0].blocks[0].start, 0u);
}

TEST_F(CodeFilesTest, CancelledAddressDialogAddsNothing) {
    const std::string path = write("boot.bin", std::string(32, '\0'));
    for (bool escape : {true, false}) {
        backend.onModal(kAddressDialog, [&](ui::HeadlessDialog& d) {
            ASSERT_TRUE(d.typeText(kStartAddressEdit, "4000"));
            if (escape)
                d.key(true, ui::KeyEscape);
            else
                EXPECT_TRUE(d.closeBox());
            EXPECT_TRUE(d.isClosed());
        });
        ASSERT_TRUE(add(path));
        EXPECT_EQ(main().rowCount(kCodeFileList), 0) << escape;
        EXPECT_TRUE(files().images.empty()) << escape;
        EXPECT_TRUE(boxTexts().empty()) << escape;
    }
}

// --- Files that are refused ---

struct Refusal {
    const char* name;
    std::string content;  // "" with `size`: a file of that many zero bytes
    uint64_t size;
    bool exists;
    const char* box;     // with %s for the path
    const char* reason;  // the end of the log line after the path
};

TEST_F(CodeFilesTest, RefusedFilesAreNamedInABoxAndExplainedInTheLog) {
    const std::string badChecksum =
        joinLines({ihex(0, 0, {1, 2}), ihex(0, 2, {3, 4}, 1), ihexEnd()});
    const Refusal cases[] = {
        {"missing.hex", "", 0, false, "打开%s失败!!", "无法打开文件"},
        {"missing.bin", "", 0, false, "打开%s失败!!", "无法打开文件"},
        {"noend.hex", joinLines({ihex(0, 0, {1, 2})}), 0, true, "打开%s失败!!", "缺少结束记录"},
        {"badsum.hex", badChecksum, 0, true, "打开%s失败!!",
         "第2行: 校验和错误, 应为0xF5, 实际为0xF6"},
        {"badsum.mot", joinLines({codedata::test::srec('1', 0, {1}, 1)}), 0, true, "打开%s失败!!",
         "第1行: 校验和错误, 应为0xFA, 实际为0xFB"},
        {"huge.hex", "", 0xA00001, true, "打开%s失败!!", "文件超过10MB"},
        {"huge.bin", "", 0x400001, true, "加载%s失败!!", "数据块超过4MB"},
    };
    bool addressAsked = false;
    backend.onModal(kAddressDialog, [&](ui::HeadlessDialog&) { addressAsked = true; });
    for (const Refusal& c : cases) {
        const std::string path = data.file(c.name);
        if (c.exists) {
            write(c.name, c.content);
            if (c.size) std::filesystem::resize_file(path, c.size);
        }
        backend.clearRecords();
        ASSERT_TRUE(add(path)) << c.name;

        std::string box = c.box;
        box.replace(box.find("%s"), 2, path);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{box}) << c.name;
        // The log's last line, in red.
        const auto& runs = main().richRuns(kLogEdit);
        ASSERT_FALSE(runs.empty());
        const std::string logged = "\r\n[09:30:15] " + path + ": " + c.reason + " ";
        EXPECT_TRUE(runs.back().text.ends_with(logged)) << c.name << "\n" << runs.back().text;
        EXPECT_EQ(runs.back().colour, 0x0000FFu) << c.name;
        EXPECT_EQ(main().rowCount(kCodeFileList), 0) << c.name;
        EXPECT_TRUE(files().images.empty()) << c.name;
        EXPECT_EQ(window->codeFileCount, 0) << c.name;
    }
    EXPECT_FALSE(addressAsked);
}

// Warnings go to the log in orange: records of one file overlapping with
// different bytes (on adding it), and data outside the chip's regions with
// fill off (after composing; the image keeps the data).
TEST_F(CodeFilesTest, OverlapsAndDataOutsideTheChipAreWarnedInTheLog) {
    files().chip = kPlainChip;
    main().setChecked(kFillCheck, false);
    ASSERT_TRUE(add(write("fits.hex", hexOf(0x0100, counting(0, 32)))));
    EXPECT_EQ(logText().find("警告"), std::string::npos) << logText();

    const std::string path =
        write("over.hex", joinLines({ihex(0, 0x0200, counting(0, 16)), ihex(0, 0x0204, {0xEE}),
                                     ihex(0, 0x8000, counting(0, 16)), ihexEnd()}));
    ASSERT_TRUE(add(path));
    EXPECT_TRUE(boxTexts().empty());
    const std::string log = logText();
    EXPECT_NE(log.find(path +
                       ": 警告: 数据记录重叠且内容不同, 首个重叠地址0x204, 以文件中靠后的记录为准"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("警告: 有数据不在芯片存储区内: 0x8000-0x800F (16字节); 芯片存储区: 0x0-0x7FFF"),
        std::string::npos)
        << log;
    const auto& runs = main().richRuns(kLogEdit);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().colour, 0x0080FFu);
    EXPECT_EQ(info().substr(0, info().find(',')), "数据大小:64(0.06kb)");  // 0x8000.. kept

    // With fill on the image is cut to the regions: no warning.
    const size_t before = logText().size();
    pressF6();
    main().setText(kFillEdit, "FF");
    ASSERT_TRUE(main().click(kFillCheck));
    ASSERT_TRUE(main().isChecked(kFillCheck));
    EXPECT_EQ(info().substr(0, info().find(',')), "数据大小:32768(32.00kb)");
    EXPECT_EQ(logText().find("警告", before), std::string::npos) << logText().substr(before);
}

// Lines that are not records are passed over without a word.
TEST_F(CodeFilesTest, MalformedLinesAreSkippedSilently) {
    files().chip = kPlainChip;
    main().setChecked(kFillCheck, false);
    ASSERT_TRUE(add(write(
        "notes.hxb", joinLines({"; build 42", ihex(0, 0, {0x01}), ":", "garbage", ihexEnd()}))));
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(row(0)[1], "1(0.001kb)");
    EXPECT_EQ(info(), "数据大小:1(0.00kb), 校验和:0xffff");
}

}  // namespace
}  // namespace bx::app
