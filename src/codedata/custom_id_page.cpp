/*
 * Runs the custom ID page. The fields of CustomIdPage mirror its controls: pushControls writes
 * them to the window and readControls reads them back. The event handler checks typing as it
 * happens and puts refused text back from the accepted* copies. On OK, applyToSettings does the
 * full check and copies the values into the page's own CustomIdSettings record. loadFrom may run
 * before or after createCustomIdPage, because it only touches controls when the window exists, and
 * creation pushes whatever the fields hold.
 */
#include "codedata/custom_id_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/text.h"

namespace bx::codedata {

namespace {

using ui::Dialog;
using ui::Event;
using ui::EventKind;

constexpr const char* kNotHex = "请输入16进制数!!";
constexpr const char* kOddValue = "ID初值长度错误，长度必须为2的整数倍!!";
constexpr const char* kNoValue = "安全ID初值未填写，自定义ID将设置失败!!";
constexpr const char* kNoMarker = "未设置查找标识，自定义ID将设置失败!!";
constexpr const char* kNoAddress = "初始地址未设置，自定义ID将设置失败!!";
// The record holds at most 63 marker bytes and the search compares the
// marker's GBK bytes, so longer texts and characters GBK lacks are refused
// as they are typed. OK refuses an odd digit count (a lone digit would be
// dropped) and a length outside 1..24.
constexpr const char* kMarkerTooLong = "查找标识过长，最多63字节(一个汉字占2字节)!!";
constexpr const char* kMarkerNotGbk = "查找标识含有无法使用的字符!!";
constexpr const char* kOddValueAtOk = "ID初值长度错误，长度必须为2的整数倍，自定义ID将设置失败!!";
constexpr const char* kBadLength = "ID长度必须为1到24之间的整数，自定义ID将设置失败!!";

// Shows the text in an OK box over the page window; every check message in this file goes through
// here.
void box(CustomIdPage& p, const char* text) {
    p.window->messageBox(text, "", ui::MessageBoxKind::Ok);
}

// The length text's value when it is a whole number 1..24, else 0.
int lengthOf(std::string_view text) {
    if (text.empty() || text.size() > 2) return 0;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v >= 1 && v <= int(kCustomIdMaxLength) ? v : 0;
}

void pushControls(CustomIdPage& p) {
    Dialog& w = *p.window;
    w.setChecked(kIdUseCheck, p.useFlag);
    w.setChecked(kIdManualRadio, p.mode != CustomIdMarker);
    w.setChecked(kIdMarkerRadio, p.mode == CustomIdMarker);
    w.setText(kIdAddressEdit, p.addressText);
    w.setText(kIdLengthEdit, std::to_string(p.length));
    w.setText(kIdValueEdit, p.valueText);
    w.setText(kIdMarkerEdit, p.markerText);
    // The accepted texts are read back from the controls rather than copied from the fields, so a
    // refused edit later restores exactly what the control was showing.
    p.acceptedValue = w.text(kIdValueEdit);
    p.acceptedAddress = w.text(kIdAddressEdit);
    p.acceptedMarker = w.text(kIdMarkerEdit);
}

// Takes every value from the controls. False when the length text is not a
// number 1..24 (the length keeps its last good value).
bool readControls(CustomIdPage& p) {
    const Dialog& w = *p.window;
    p.useFlag = w.isChecked(kIdUseCheck);
    // Anything but the marker radio counts as manual, matching pushControls, which checks the
    // manual radio for every mode except CustomIdMarker.
    p.mode = w.isChecked(kIdMarkerRadio) ? CustomIdMarker : CustomIdManual;
    p.addressText = w.text(kIdAddressEdit);
    p.valueText = w.text(kIdValueEdit);
    p.markerText = w.text(kIdMarkerEdit);
    const int length = lengthOf(w.text(kIdLengthEdit));
    // A bad length text leaves p.length at its previous value, so the field never becomes 0 or
    // leaves 1..24.
    if (length) p.length = length;
    return length != 0;
}

void applyModeRule(CustomIdPage& p) {
    p.window->setEnabled(kIdAddressEdit, p.mode == CustomIdManual);
    p.window->setEnabled(kIdMarkerEdit, p.mode == CustomIdMarker);
}

// With the box unchecked, the address and marker edits are both disabled whatever the mode; with
// it checked, applyModeRule enables only the edit of the chosen mode.
void applyUseFlag(CustomIdPage& p) {
    Dialog& w = *p.window;
    for (int id : {kIdValueEdit, kIdLengthEdit, kIdManualRadio, kIdMarkerRadio})
        w.setEnabled(id, p.useFlag);
    if (p.useFlag) {
        applyModeRule(p);
    } else {
        w.setEnabled(kIdAddressEdit, false);
        w.setEnabled(kIdMarkerEdit, false);
    }
}

// A typed hexadecimal text: refused ones go back to the text before.
void checkHexEdit(CustomIdPage& p, int id, std::string& accepted) {
    // Empty text passes isHexText, so clearing the edit is always accepted.
    const std::string text = p.window->text(id);
    if (isHexText(text)) {
        accepted = text;
        return;
    }
    box(p, kNotHex);
    p.window->setText(id, accepted);
}

void onValueChanged(CustomIdPage& p) {
    p.busy = true;
    checkHexEdit(p, kIdValueEdit, p.acceptedValue);
    p.valueText = p.window->text(kIdValueEdit);
    // busy stays set while the value edit is empty, so losing focus then skips the odd-length
    // check; any non-empty text clears it, including text that was just put back.
    if (!p.valueText.empty()) p.busy = false;
}

void onValueLeft(CustomIdPage& p) {
    if (p.busy) return;
    // Checks length only, since non-hex text was already put back by onValueChanged. Focus returns
    // to the edit but the odd text stays; applyToSettings refuses it again on OK.
    if (p.window->text(kIdValueEdit).size() % 2 != 0) {
        box(p, kOddValue);
        p.window->setFocus(kIdValueEdit);
    }
}

void onMarkerChanged(CustomIdPage& p) {
    const std::string text = p.window->text(kIdMarkerEdit);
    bool lossy = false;
    // The byte limit applies to the GBK form: 32 two-byte characters (64 bytes) are refused, while
    // 63 single-byte characters pass.
    const std::string gbk = utf8ToGbk(text, &lossy);
    if (lossy || gbk.size() > kMarkerMaxBytes) {
        box(p, lossy ? kMarkerNotGbk : kMarkerTooLong);
        p.window->setText(kIdMarkerEdit, p.acceptedMarker);
    } else {
        p.acceptedMarker = text;
    }
    // Taken from the control after a possible restore, so after a refusal markerText holds the
    // restored text.
    p.markerText = p.window->text(kIdMarkerEdit);
}

}  // namespace

bool isHexText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return hexDigitValue(c) >= 0; });
}

std::string valueTextOf(const CustomIdSettings& settings) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // For example, length 2 with bytes 0x0A, 0xFF gives "0AFF". A larger length is capped at
    // kCustomIdMaxLength bytes, and length 0 gives an empty text.
    for (uint32_t i = 0; i < std::min(settings.length, kCustomIdMaxLength); ++i) {
        out += digits[settings.value[i] >> 4];
        out += digits[settings.value[i] & 15];
    }
    return out;
}

void createCustomIdPage(CustomIdPage& page, ui::Dialog& parent, int parentControl) {
    page.window = parent.createChild(customIdPageTemplate(), parentControl);
    // When the child cannot be created the page keeps no window; the other entry points check for
    // that and leave the controls alone.
    if (!page.window) return;
    page.window->setVisible(false);
    CustomIdPage* p = &page;
    // The handler keeps a pointer to page, so page must stay at the same address for as long as
    // its window exists.
    page.window->setEventHandler([p](const Event& e) { return customIdPageEvent(*p, e); });
    pushControls(page);
    applyUseFlag(page);
}

void loadFrom(CustomIdPage& page, const CustomIdSettings& settings) {
    // A disabled record changes no field, so the page keeps its defaults or earlier values.
    if (!settings.enabled) return;
    page.useFlag = true;
    page.valueText = valueTextOf(settings);
    page.mode = settings.mode == CustomIdMarker ? CustomIdMarker : CustomIdManual;
    if (page.mode == CustomIdMarker) {
        const size_t n = std::min<size_t>(settings.markerLength, kMarkerMaxBytes);
        // The marker ends at markerLength (capped at kMarkerMaxBytes) or at its first zero byte,
        // whichever comes first, and is turned from GBK back to UTF-8 for the edit.
        page.markerText = gbkToUtf8(std::string_view(settings.marker, strnlen(settings.marker, n)));
    } else {
        char text[16];
        // Lower-case hexadecimal without leading zeros: address 0x1F00 gives "1f00". Sixteen bytes
        // hold any 32-bit value.
        std::snprintf(text, sizeof text, "%x", unsigned(settings.address));
        page.addressText = text;
    }
    // A stored length outside 1..24 leaves the page's length as it is (8 by default).
    if (settings.length >= 1 && settings.length <= kCustomIdMaxLength)
        page.length = int(settings.length);
    // The whole record is copied, so fields applyToSettings leaves alone keep what was loaded: the
    // address in marker mode, the marker in manual mode.
    page.settings = settings;
    if (page.window) {
        pushControls(page);
        applyUseFlag(page);
    }
}

void applyToSettings(CustomIdPage& page) {
    if (!page.window) return;
    // The controls are read before the use flag is tested, so the fields match the window even
    // when the box is unchecked and the record is left unchanged.
    const bool lengthOk = readControls(page);
    if (!page.useFlag) return;
    CustomIdSettings& s = page.settings;
    s.enabled = 1;
    // Each failure unchecks the use box and returns, before value, mode, length, address or marker
    // are written.
    const auto fail = [&page](const char* text) {
        box(page, text);
        page.useFlag = false;
        page.window->setChecked(kIdUseCheck, false);
    };
    // Checks stop at the first failure, in this order: value present, value even and hexadecimal,
    // length valid, then the chosen mode's own text.
    if (page.valueText.empty()) return fail(kNoValue);
    if (page.valueText.size() % 2 != 0 || !isHexText(page.valueText)) return fail(kOddValueAtOk);
    if (!lengthOk) return fail(kBadLength);

    // Bytes past the typed value are zero, as the page's note promises.
    uint8_t value[kCustomIdMaxLength] = {};
    hexPairsToBytes(value, int(kCustomIdMaxLength), page.valueText);

    if (page.mode == CustomIdMarker) {
        if (page.markerText.empty()) return fail(kNoMarker);
        bool lossy = false;
        const std::string gbk = utf8ToGbk(page.markerText, &lossy);
        if (lossy || gbk.size() > kMarkerMaxBytes)
            return fail(lossy ? kMarkerNotGbk : kMarkerTooLong);
        std::memcpy(s.value, value, sizeof value);
        // Clearing first means no byte of a longer earlier marker survives behind the new one.
        std::memset(s.marker, 0, sizeof s.marker);
        std::memcpy(s.marker, gbk.data(), gbk.size());
        s.markerLength = uint32_t(gbk.size());
        s.mode = CustomIdMarker;
        s.length = uint32_t(page.length);
        return;
    }
    if (page.addressText.empty()) return fail(kNoAddress);
    // At most 8 hex digits, so the address fits in 32 bits.
    if (!isHexText(page.addressText) || page.addressText.size() > kIdAddressMaxChars)
        return fail(kNotHex);
    std::memcpy(s.value, value, sizeof value);
    s.address = parseHexSkipping(page.addressText);
    s.mode = CustomIdManual;
    s.length = uint32_t(page.length);
}

// True for the events handled here; every other event returns false to the caller.
bool customIdPageEvent(CustomIdPage& page, const ui::Event& e) {
    if (!page.window) return false;
    switch (e.kind) {
        case EventKind::Command:
            if (e.id == kIdUseCheck) {
                // Re-reads every control, not just the box, so all fields are current before the
                // enable rules run.
                readControls(page);
                applyUseFlag(page);
                return true;
            }
            if (e.id == kIdManualRadio || e.id == kIdMarkerRadio) {
                readControls(page);
                applyModeRule(page);
                return true;
            }
            return false;
        case EventKind::EditChanged:
            switch (e.id) {
                case kIdValueEdit:
                    onValueChanged(page);
                    return true;
                case kIdAddressEdit:
                    checkHexEdit(page, kIdAddressEdit, page.acceptedAddress);
                    page.addressText = page.window->text(kIdAddressEdit);
                    return true;
                case kIdLengthEdit:
                    // Only re-reads: a bad length text is not refused while typing but reported on
                    // OK.
                    readControls(page);
                    return true;
                case kIdMarkerEdit:
                    onMarkerChanged(page);
                    return true;
                default:
                    return false;
            }
        case EventKind::FocusLost:
            if (e.id != kIdValueEdit) return false;
            onValueLeft(page);
            return true;
        default:
            return false;
    }
}

}  // namespace bx::codedata
