// The firmware file maker (dialog 158), opened by holding F12 for five
// seconds: its file dialogs and every message it shows.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/firmware_maker_dialog.h"
#include "app/main_window_ids.h"
#include "download_rig.h"
#include "firmware/firmware_file.h"
#include "record_text.h"

namespace bx::app::test {
namespace {

using codedata::test::Bytes;
using codedata::test::counting;
using codedata::test::ihex;
using Lines = std::vector<std::string>;

// A firmware HEX file: blocks at offsets from 0x08006000, 16 bytes a
// record, an extended linear address record wherever the upper half changes.
std::string firmwareHex(const std::vector<std::pair<uint32_t, size_t>>& blocks) {
    std::vector<std::string> lines;
    // No address shifted right by 16 equals 0xFFFFFFFF, so the first record always gets an
    // extended linear address record before it; offset 0 gives 0x08006000 and a type 4 record
    // holding {0x08, 0x00}.
    uint32_t upper = 0xFFFFFFFF;
    for (const auto& [offset, length] : blocks)
        for (size_t at = 0; at < length; at += 16) {
            const uint32_t address = 0x08006000 + offset + uint32_t(at);
            if (address >> 16 != upper) {
                upper = address >> 16;
                lines.push_back(ihex(4, 0, {uint8_t(upper >> 8), uint8_t(upper)}));
            }
            // A block's last record may be short: 100 bytes give six records of 16 and one of 4.
            const size_t n = std::min<size_t>(16, length - at);
            // Data counts from the record's offset within its block, so bytes run on across
            // records and start again at 0 in each block.
            lines.push_back(ihex(0, uint16_t(address), counting(uint8_t(at), n)));
        }
    lines.push_back(codedata::test::ihexEnd());
    return codedata::test::joinLines(lines);
}

struct Maker : ::testing::Test {
    // With DownloadRig{false} the window is open but no programmer is attached.
    Maker() { rig.open(); }
    // Holds F12 for five seconds with `script` acting on dialog 158.
    void holdF12(const std::function<void(ui::HeadlessDialog&)>& script) {
        // Reset so each hold checks that its own dialog opened.
        opened = false;
        rig.backend.onModal(kFirmwareMakerDialog, [&](ui::HeadlessDialog& m) {
            opened = true;
            script(m);
        });
        rig.dialog().key(true, ui::KeyF12);
        // The key is held across a 5000 step of the loop; the script runs when dialog 158 opens as
        // a modal.
        rig.loop.advance(5000);
        rig.dialog().key(false, ui::KeyF12);
        EXPECT_TRUE(opened);
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = rig.data.file(name);
        codedata::test::writeFile(path, text);
        return path;
    }

    DownloadRig rig{false};
    bool opened = false;
};

TEST_F(Maker, ChoosesTheHexFileAndMakesTheFirmwareFile) {
    const std::string hex = write("fw.hex", firmwareHex({{0, 100}}));
    const std::string out = rig.data.file("fw.binbx");
    holdF12([&](ui::HeadlessDialog& m) {
        EXPECT_EQ(m.caption(), "制作加密固件文件");
        // "生成" before a file is chosen.
        ASSERT_TRUE(m.click(kFirmwareMakeButton));
        // "..." cancelled, then answered.
        rig.backend.queueFileCancel();
        ASSERT_TRUE(m.click(kFirmwareChooseButton));
        EXPECT_EQ(m.text(kFirmwareHexEdit), "");
        rig.backend.queueFileAnswer(hex);
        ASSERT_TRUE(m.click(kFirmwareChooseButton));
        EXPECT_EQ(m.text(kFirmwareHexEdit), hex);
        // The save dialog cancelled: nothing made, nothing said.
        rig.backend.queueFileCancel();
        ASSERT_TRUE(m.click(kFirmwareMakeButton));
        EXPECT_FALSE(std::filesystem::exists(out));
        rig.backend.queueFileAnswer(out);
        ASSERT_TRUE(m.click(kFirmwareMakeButton));
    });
    EXPECT_EQ(rig.boxTexts(), (Lines{"请选择固件HEX文件!!", "输出到" + out + "成功!!"}));
    const auto& files = rig.backend.fileDialogs();
    // Four dialogs: open cancelled, open answered, save cancelled, save answered; the first "生成"
    // click opened none and only showed its box.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].kind, ui::FileDialogKind::Open);
    EXPECT_EQ(files[0].title, "选择固件HEX文件");
    EXPECT_EQ(files[0].filter, "Prog Files (*.hex)|*.hex||");
    EXPECT_EQ(files[3].kind, ui::FileDialogKind::Save);
    EXPECT_EQ(files[3].title, "保存到");
    EXPECT_EQ(files[3].filter, "Fireware Files (*.binbx)|*.binbx||");
    EXPECT_EQ(files[3].defaultExt, "binbx");
    // 100 bytes: content 120, file 124; it reads back to the image.
    EXPECT_EQ(std::filesystem::file_size(out), 124u);
    std::vector<uint8_t> content;
    ASSERT_EQ(firmware::readFirmwareFile(out, content), firmware::FirmwareOk);
    ASSERT_EQ(content.size(), 120u);
    EXPECT_EQ(Bytes(content.begin(), content.begin() + 16), Bytes(16, 0xFF));
    Bytes image;
    // Rebuilds the image as firmwareHex wrote it, each record counting from its offset in the
    // block.
    for (size_t at = 0; at < 100; at += 16) {
        const Bytes part = counting(uint8_t(at), std::min<size_t>(16, 100 - at));
        image.insert(image.end(), part.begin(), part.end());
    }
    EXPECT_EQ(Bytes(content.begin() + 16, content.begin() + 116), image);
}

struct RefusedCase {
    const char* name;
    std::string hexText;  // empty: the HEX file does not exist
    const char* message;  // "%s": the HEX path, "@": the output path
    bool outputInMissingDir;
};

TEST_F(Maker, EveryRefusalHasItsMessage) {
    const RefusedCase cases[] = {
        {"missing", "", "加载%s失败!!", false},
        {"not hex", "this is not a HEX file\r\n", "加载%s失败!!", false},
        {"gap of 600", firmwareHex({{0, 64}, {64 + 600, 64}}), "数据错误!!", false},
        {"too long", firmwareHex({{0, 0x1A000 + 1}}), "数据地址错误!!", false},
        {"wrong start", firmwareHex({{0x10, 64}}), "数据地址错误!!", false},
        {"unwritable", firmwareHex({{0, 64}}), "生成失败", true},
    };
    for (const RefusedCase& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string hex =
            k.hexText.empty() ? rig.data.file("absent.hex") : write("in.hex", k.hexText);
        // A parent directory that does not exist makes writing the output fail.
        const std::string out = k.outputInMissingDir ? rig.data.file("no/such/dir/out.binbx")
                                                     : rig.data.file("out.binbx");
        rig.backend.clearRecords();
        holdF12([&](ui::HeadlessDialog& m) {
            rig.backend.queueFileAnswer(hex);
            ASSERT_TRUE(m.click(kFirmwareChooseButton));
            rig.backend.queueFileAnswer(out);
            ASSERT_TRUE(m.click(kFirmwareMakeButton));
        });
        std::string expected = k.message;
        // Only "%s" is replaced, by the HEX path; the rest of the message is compared as it
        // stands.
        if (const size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, hex);
        EXPECT_EQ(rig.boxTexts(), Lines{expected});
        // No refusal leaves an output file, so the same out.binbx name is reused case after case.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(Maker, AGapOf500BytesIsFilled) {
    const std::string hex = write("gap.hex", firmwareHex({{0, 64}, {64 + 500, 64}}));
    const std::string out = rig.data.file("gap.binbx");
    holdF12([&](ui::HeadlessDialog& m) {
        rig.backend.queueFileAnswer(hex);
        ASSERT_TRUE(m.click(kFirmwareChooseButton));
        rig.backend.queueFileAnswer(out);
        ASSERT_TRUE(m.click(kFirmwareMakeButton));
    });
    EXPECT_EQ(rig.boxTexts(), Lines{"输出到" + out + "成功!!"});
    std::vector<uint8_t> content;
    ASSERT_EQ(firmware::readFirmwareFile(out, content), firmware::FirmwareOk);
    // 628 is the first 64 bytes, the 500-byte gap and the second 64 bytes, after the 16-byte
    // front.
    ASSERT_GE(content.size(), 16u + 628);
    // The 500 bytes between the blocks are 0xFF; the same layout with a 600-byte gap is refused as
    // a data error.
    EXPECT_EQ(Bytes(content.begin() + 16 + 64, content.begin() + 16 + 564), Bytes(500, 0xFF));
}

}  // namespace
}  // namespace bx::app::test
