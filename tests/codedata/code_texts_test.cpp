/*
 * Checks the user-facing texts. Sizes are shown as bytes and kB, with kB = bytes/1024 rounded to
 * three places in list rows and two in the info line. The checksum is shown as four lowercase hex
 * digits. The address dialog derives the end address as start + length − 1. The message table
 * gives each id its text and kind, compose statuses map to message ids, and read failures are
 * formatted for the log.
 */
#include "codedata/code_texts.h"

#include <gtest/gtest.h>

#include "codedata/compose_image.h"

namespace bx::codedata {
namespace {

TEST(CodeTexts, ListRowAndInfoLine) {
    EXPECT_EQ(listRowSizeText(0), "0(0.000kb)");
    EXPECT_EQ(listRowSizeText(1536), "1536(1.500kb)");
    // 100/1024 = 0.0977, which rounds to 0.098.
    EXPECT_EQ(listRowSizeText(100), "100(0.098kb)");
    EXPECT_EQ(infoLineText(0, 0), "数据大小:0(0.00kb), 校验和:0x0000");
    EXPECT_EQ(infoLineText(32768, 0xABC), "数据大小:32768(32.00kb), 校验和:0x0abc");
    // 1000/1024 = 0.977, which shows as 0.98 with two places.
    EXPECT_EQ(infoLineText(1000, 0xFFFA), "数据大小:1000(0.98kb), 校验和:0xfffa");
}

TEST(AddressDialog, EndAddressFollowsTheStartText) {
    // From start 0, the end is length − 1: 0x1000 gives FFF and 0xABCDE gives ABCDD, in uppercase.
    EXPECT_EQ(initialEndAddressText(0x1000), "FFF");
    EXPECT_EQ(initialEndAddressText(0xABCDE), "ABCDD");

    const struct {
        const char* text;
        bool accepted;
        uint32_t start;
        const char* end;
    } cases[] = {
        {"", true, 0, "abcdd"},
        {"0", true, 0, "abcdd"},
        {"8000", true, 0x8000, "b3cdd"},
        {"aB", true, 0xAB, "abd88"},
        {"FFF54322", true, 0xFFF54322, "ffffffff"},
        {"FFF54323", false, 0, ""},   // the last byte would pass 0xFFFFFFFF
        {"100000000", false, 0, ""},  // more than 32 bits
        {"12G", false, 0, ""},
        {"0x10", false, 0, ""},
        {" 1", false, 0, ""},
    };
    for (const auto& c : cases) {
        // Sentinel values that a refused text must leave untouched.
        uint32_t start = 0x77;
        std::string end = "kept";
        EXPECT_EQ(startAddressChanged(c.text, 0xABCDE, &start, &end), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(start, c.start) << c.text;
            EXPECT_EQ(end, c.end) << c.text;
        } else {
            EXPECT_EQ(start, 0x77u) << c.text;  // the last valid value stays
            EXPECT_EQ(end, "kept") << c.text;
        }
    }
}

TEST(CodeMessages, TableHoldsEveryMessageWithItsKind) {
    const struct {
        CodeMessageId id;
        MessageKind kind;
        const char* text;
    } expected[] = {
        {MsgOpenFailed, ShownInMessageBox, "打开/tmp/a.hex失败!!"},
        {MsgLoadFailed, ShownInMessageBox, "加载/tmp/a.hex失败!!"},
        {MsgInputInvalid, ShownInMessageBox, "输入有误!!"},
        {MsgFillEmpty, ShownInLog, "请输入填充字节!!"},
        {MsgFillInvalid, ShownInLog, "填充值输入有误!!"},
        {MsgTooManyRegions, ShownInLog, "配置ROOM空间错误!!"},
        {MsgBlockTooLarge, ShownInLog, "数据块超过4MB!!"},
        {MsgOutOfMemory, ShownInLog, "内存不足!!"},
    };
    // A table the same size as CodeMessageCount means each message id is checked.
    ASSERT_EQ(std::size(expected), size_t(CodeMessageCount));
    for (const auto& e : expected) {
        EXPECT_EQ(codeMessage(e.id).id, e.id);
        EXPECT_EQ(codeMessage(e.id).kind, e.kind);
        // Only the first two messages carry the path; the others ignore it.
        EXPECT_EQ(formatCodeMessage(e.id, "/tmp/a.hex"), e.text);
    }
    EXPECT_EQ(composeStatusMessage(ComposeFillEmpty), MsgFillEmpty);
    EXPECT_EQ(composeStatusMessage(ComposeFillInvalid), MsgFillInvalid);
    EXPECT_EQ(composeStatusMessage(ComposeTooManyRegions), MsgTooManyRegions);
    EXPECT_EQ(composeStatusMessage(ComposeBlockTooLarge), MsgBlockTooLarge);
    EXPECT_EQ(composeStatusMessage(ComposeOutOfMemory), MsgOutOfMemory);
    // Statuses with no message map to -1.
    EXPECT_EQ(composeStatusMessage(ComposeOk), -1);
    EXPECT_EQ(composeStatusMessage(ComposeNothingLoaded), -1);
}

TEST(CodeMessages, ReadFailureLogNamesFileAndProblem) {
    EXPECT_EQ(readFailureLogText("a.hex", ReadError{ReadBadChecksum, 12, 0x3C, 0x3D}),
              "a.hex: 第12行: 校验和错误, 应为0x3C, 实际为0x3D");
    EXPECT_EQ(readFailureLogText("a.hex", ReadError{ReadNoEndRecord, 0, 0, 0}),
              "a.hex: 缺少结束记录");
    EXPECT_EQ(readFailureLogText("b.s19", ReadError{ReadBadRecordLength, 4, 0, 0}),
              "b.s19: 第4行: 记录长度与字节数不符");
}

TEST(CodeMessages, OpenFileFilter) {
    EXPECT_STREQ(kCodeFileFilter,
                 "Data Files (*.hex;*.hxf;*hxb;*s19;*mot;*.bin)|*.hex; *.hxf; *.hxb; *.s19; *.mot; "
                 "*.bin|Hex Files (*.hex; *.hxf; *.hxb)|*.hex; *.hxf; *.hxb|Mot Files (*.mot; "
                 "*.s19)|*.mot; *.s19||");
}

}  // namespace
}  // namespace bx::codedata
