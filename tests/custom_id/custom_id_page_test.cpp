// The custom ID page on the headless backend: typed-text rules, the use
// flag and mode rules, loadFrom and applyToSettings with every message.
#include "codedata/custom_id_page.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/headless/headless_backend.h"

namespace bx::codedata {
namespace {

using ui::HeadlessDialog;

// The host dialog has a tab control with id 1023, and the page is created into it. Tests first
// click the use check, since every other control starts disabled.
class Page : public testing::Test {
  protected:
    void SetUp() override {
        ui::DialogTemplate host{
            140, "装载", 345, 246, {{1023, ui::ControlKind::TabControl, "", 102, 7, 236, 215}}};
        // The host dialog has no parent and is shown before any page is created inside it.
        host_ = backend.createDialog(host, nullptr);
        host_->setVisible(true);
    }
    // Creates the page (after an optional loadFrom) and shows it.
    HeadlessDialog& open() {
        // Control id 1023 ties the page to the host's tab control.
        createCustomIdPage(page, *host_, 1023);
        page.window->setVisible(true);
        // The cast relies on the headless backend having made the page window as a HeadlessDialog,
        // so tests can click, type and query controls.
        return static_cast<HeadlessDialog&>(*page.window);
    }
    // Returns the text of each message box shown since the last clearRecords, in order.
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& b : backend.messageBoxes()) out.push_back(b.text);
        return out;
    }

    ui::HeadlessBackend backend;
    std::unique_ptr<ui::Dialog> host_;
    CustomIdPage page;
};

// Defaults: use off, manual mode, length 8, and every dependent control disabled. Applying with
// use off shows no message.
TEST_F(Page, StartsOffWithItsDefaults) {
    HeadlessDialog& w = open();
    EXPECT_FALSE(w.isChecked(kIdUseCheck));
    EXPECT_TRUE(w.isChecked(kIdManualRadio));
    EXPECT_EQ(w.text(kIdLengthEdit), "8");
    for (int id : {kIdValueEdit, kIdLengthEdit, kIdManualRadio, kIdMarkerRadio, kIdAddressEdit,
                   kIdMarkerEdit})
        EXPECT_FALSE(w.isEnabled(id)) << id;
    applyToSettings(page);
    EXPECT_FALSE(page.useFlag);
    EXPECT_TRUE(boxes().empty());
}

// Checking use enables the value, length, both radios and the address edit. The marker edit is
// enabled only in marker mode and the address edit only in manual mode. Unchecking disables them
// all again.
TEST_F(Page, UseFlagAndModeEnableTheirControls) {
    HeadlessDialog& w = open();
    ASSERT_TRUE(w.click(kIdUseCheck));
    for (int id : {kIdValueEdit, kIdLengthEdit, kIdManualRadio, kIdMarkerRadio, kIdAddressEdit})
        EXPECT_TRUE(w.isEnabled(id)) << id;
    EXPECT_FALSE(w.isEnabled(kIdMarkerEdit));
    ASSERT_TRUE(w.click(kIdMarkerRadio));
    EXPECT_FALSE(w.isEnabled(kIdAddressEdit));
    EXPECT_TRUE(w.isEnabled(kIdMarkerEdit));
    ASSERT_TRUE(w.click(kIdUseCheck));
    for (int id : {kIdValueEdit, kIdLengthEdit, kIdManualRadio, kIdMarkerRadio, kIdAddressEdit,
                   kIdMarkerEdit})
        EXPECT_FALSE(w.isEnabled(id)) << id;
}

// Any non-hex character rejects the whole typed text, leaving the previous text and one message.
// Address text over 8 characters is cut to 8 silently.
TEST_F(Page, TypedTextRules) {
    HeadlessDialog& w = open();
    ASSERT_TRUE(w.click(kIdUseCheck));
    struct Step {
        int edit;
        const char* typed;
        const char* shown;
        const char* box;  // "" for none
    } steps[] = {
        {kIdValueEdit, "a1B2", "a1B2", ""},
        {kIdValueEdit, "a1B2g", "a1B2", "请输入16进制数!!"},
        {kIdValueEdit, "", "", ""},
        {kIdAddressEdit, "1F00", "1F00", ""},
        {kIdAddressEdit, "1F00x", "1F00", "请输入16进制数!!"},
        {kIdAddressEdit, "123456789", "12345678", ""},  // at most 8 characters
    };
    for (const Step& s : steps) {
        // Cleared per step so boxes() holds only that step's message.
        backend.clearRecords();
        ASSERT_TRUE(w.typeText(s.edit, s.typed));
        EXPECT_EQ(w.text(s.edit), s.shown) << s.typed;
        EXPECT_EQ(boxes(), *s.box ? std::vector<std::string>{s.box} : std::vector<std::string>{})
            << s.typed;
    }
}

// "ABC" has 3 hex digits, an odd count, so it is refused when the edit loses focus and focus stays
// in the value edit.
TEST_F(Page, OddValueRefusedWhenLeavingTheBox) {
    HeadlessDialog& w = open();
    ASSERT_TRUE(w.click(kIdUseCheck));
    ASSERT_TRUE(w.typeText(kIdValueEdit, "ABC"));
    ASSERT_TRUE(w.leaveEdit(kIdValueEdit));
    EXPECT_EQ(boxes(), std::vector<std::string>{"ID初值长度错误，长度必须为2的整数倍!!"});
    EXPECT_EQ(w.focus(), kIdValueEdit);

    backend.clearRecords();
    ASSERT_TRUE(w.typeText(kIdValueEdit, "ABCD"));
    ASSERT_TRUE(w.leaveEdit(kIdValueEdit));
    EXPECT_TRUE(boxes().empty());

    // While the value check itself runs (its message box takes the focus)
    // nothing more is said: an emptied box leaves the flag set.
    ASSERT_TRUE(w.typeText(kIdValueEdit, ""));
    ASSERT_TRUE(w.leaveEdit(kIdValueEdit));
    // The busy flag stays set after the empty-value leave, and no message is shown.
    EXPECT_TRUE(page.busy);
    EXPECT_TRUE(boxes().empty());
}

// The marker limit counts GBK bytes: 63 ASCII bytes pass, and a 64th is refused with the text put
// back.
TEST_F(Page, MarkerLongerThan63GbkBytesIsRefusedAsTyped) {
    HeadlessDialog& w = open();
    ASSERT_TRUE(w.click(kIdUseCheck));
    ASSERT_TRUE(w.click(kIdMarkerRadio));
    std::string ascii63(63, 'M');
    ASSERT_TRUE(w.typeText(kIdMarkerEdit, ascii63));
    EXPECT_TRUE(boxes().empty());
    ASSERT_TRUE(w.typeText(kIdMarkerEdit, ascii63 + "M"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "查找标识过长，最多63字节(一个汉字占2字节)!!");
    EXPECT_EQ(w.text(kIdMarkerEdit), ascii63);

    // 31 Chinese characters are 62 GBK bytes, 32 are 64.
    std::string han;
    for (int i = 0; i < 31; ++i) han += "标";
    backend.clearRecords();
    ASSERT_TRUE(w.typeText(kIdMarkerEdit, han));
    EXPECT_TRUE(boxes().empty());
    // Adding a 32nd character would make 64 GBK bytes, so the text reverts to the 31-character
    // version.
    ASSERT_TRUE(w.typeText(kIdMarkerEdit, han + "识"));
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(w.text(kIdMarkerEdit), han);

    backend.clearRecords();
    // A character with no GBK form is refused with its own message, and the earlier text stays.
    ASSERT_TRUE(w.typeText(kIdMarkerEdit, "ID\xF0\x9F\x99\x82"));  // an emoji GBK lacks
    EXPECT_EQ(boxes(), std::vector<std::string>{"查找标识含有无法使用的字符!!"});
    EXPECT_EQ(w.text(kIdMarkerEdit), han);
}

// "0001" gives the value bytes 00 01 with the rest zero, and the hex address "7f00" becomes 0x7F00
// regardless of case.
TEST_F(Page, ApplyFillsTheRecord) {
    HeadlessDialog& w = open();
    ASSERT_TRUE(w.click(kIdUseCheck));
    ASSERT_TRUE(w.typeText(kIdValueEdit, "0001"));
    ASSERT_TRUE(w.typeText(kIdLengthEdit, "4"));
    ASSERT_TRUE(w.typeText(kIdAddressEdit, "7f00"));
    applyToSettings(page);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(page.useFlag);
    const CustomIdSettings& s = page.settings;
    EXPECT_EQ(s.enabled, 1u);
    EXPECT_EQ(s.mode, uint32_t(CustomIdManual));
    EXPECT_EQ(s.length, 4u);
    EXPECT_EQ(s.address, 0x7F00u);
    const uint8_t expected[4] = {0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(s.value, expected, 4), 0);

    // A shorter value later: the bytes after it are zero again.
    ASSERT_TRUE(w.typeText(kIdValueEdit, "FFFFFFFF"));
    applyToSettings(page);
    // The apply after "FFFFFFFF" filled four bytes; "02" must leave only 0x02 with the other three
    // cleared.
    ASSERT_TRUE(w.typeText(kIdValueEdit, "02"));
    applyToSettings(page);
    const uint8_t shorter[4] = {0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(page.settings.value, shorter, 4), 0);

    ASSERT_TRUE(w.click(kIdMarkerRadio));
    ASSERT_TRUE(w.typeText(kIdMarkerEdit, "序号:"));
    applyToSettings(page);
    EXPECT_EQ(page.settings.mode, uint32_t(CustomIdMarker));
    // "序号:" is 2 + 2 + 1 = 5 GBK bytes, and the marker is stored in GBK.
    EXPECT_EQ(page.settings.markerLength, 5u);
    EXPECT_STREQ(page.settings.marker, "\xd0\xf2\xba\xc5:");
}

// Each case gets one field wrong. Apply shows exactly that one message, clears useFlag and
// unchecks the use box. Lengths 25 and 0 both fall outside 1..24.
TEST_F(Page, EachOkFailureTurnsTheCustomIdOff) {
    struct Case {
        const char* value;
        const char* length;
        bool marker;
        const char* where;  // address or marker text
        const char* box;
    } cases[] = {
        {"", "8", false, "100", "安全ID初值未填写，自定义ID将设置失败!!"},
        {"12", "8", true, "", "未设置查找标识，自定义ID将设置失败!!"},
        {"12", "8", false, "", "初始地址未设置，自定义ID将设置失败!!"},
        {"123", "8", false, "100", "ID初值长度错误，长度必须为2的整数倍，自定义ID将设置失败!!"},
        {"12", "25", false, "100", "ID长度必须为1到24之间的整数，自定义ID将设置失败!!"},
        {"12", "0", false, "100", "ID长度必须为1到24之间的整数，自定义ID将设置失败!!"},
    };
    for (const Case& c : cases) {
        CustomIdPage fresh;
        // A new page replaces the last case's state before the page window is created again.
        page = std::move(fresh);
        backend.clearRecords();
        HeadlessDialog& w = open();
        ASSERT_TRUE(w.click(kIdUseCheck));
        ASSERT_TRUE(w.typeText(kIdValueEdit, c.value));
        ASSERT_TRUE(w.typeText(kIdLengthEdit, c.length));
        if (c.marker) {
            ASSERT_TRUE(w.click(kIdMarkerRadio));
        }
        ASSERT_TRUE(w.typeText(c.marker ? kIdMarkerEdit : kIdAddressEdit, c.where));
        // Clears messages from typing so only apply's message is compared.
        backend.clearRecords();
        applyToSettings(page);
        EXPECT_EQ(boxes(), std::vector<std::string>{c.box}) << c.value << " " << c.length;
        EXPECT_FALSE(page.useFlag);
        EXPECT_FALSE(w.isChecked(kIdUseCheck));
    }
}

// loadFrom ignores settings whose enabled flag is 0, so useFlag and length 8 keep their defaults.
TEST_F(Page, LoadFromShowsEnabledSettingsOnly) {
    CustomIdSettings s;
    s.length = 3;
    const uint8_t value[] = {0x0A, 0xBC, 0xDE, 0xFF};
    std::memcpy(s.value, value, 4);
    s.address = 0x0001F000;
    loadFrom(page, s);  // not enabled: defaults stay
    EXPECT_FALSE(page.useFlag);
    EXPECT_EQ(page.length, 8);

    s.enabled = 1;
    loadFrom(page, s);
    HeadlessDialog& w = open();
    EXPECT_TRUE(w.isChecked(kIdUseCheck));
    // Only length bytes are shown, as uppercase hex: 3 bytes give "0ABCDE", and 0xFF is left out.
    EXPECT_EQ(w.text(kIdValueEdit), "0ABCDE");
    // The address is shown as lowercase hex without leading zeros.
    EXPECT_EQ(w.text(kIdAddressEdit), "1f000");
    EXPECT_EQ(w.text(kIdLengthEdit), "3");
    EXPECT_TRUE(w.isEnabled(kIdAddressEdit));
    EXPECT_FALSE(w.isEnabled(kIdMarkerEdit));
    // With enabled set, the whole settings record is copied into the page.
    EXPECT_EQ(std::memcmp(&page.settings, &s, sizeof s), 0);

    CustomIdSettings m;
    m.enabled = 1;
    m.length = 2;
    m.mode = CustomIdMarker;
    std::strcpy(m.marker, "\xb1\xea\xca\xb6");  // GBK "标识"
    m.markerLength = 4;
    // Loading onto an open page updates its controls. The GBK marker is shown as "标识" and the
    // controls follow marker mode.
    loadFrom(page, m);
    EXPECT_TRUE(w.isChecked(kIdMarkerRadio));
    EXPECT_EQ(w.text(kIdMarkerEdit), "标识");
    EXPECT_TRUE(w.isEnabled(kIdMarkerEdit));
    EXPECT_FALSE(w.isEnabled(kIdAddressEdit));
}

}  // namespace
}  // namespace bx::codedata
