// The "自定义ID" page of the chip configuration dialog (dialog 161): the use
// flag, the initial value and its length, and the address, typed in or
// found by a marker text. Its logic runs on any dialog backend.
#pragma once

#include <memory>
#include <string>

#include "codedata/custom_id.h"
#include "ui/dialog.h"

namespace bx::codedata {

enum CustomIdPageId : int {
    kCustomIdPage = 161,
    kIdLengthEdit = 1003,
    kIdManualRadio = 1040,
    kIdUseCheck = 1041,
    kIdMarkerRadio = 1042,
    kIdValueEdit = 1081,
    kIdAddressEdit = 1082,
    kIdMarkerEdit = 1083,
};

inline constexpr int kIdDefaultLength = 8;
inline constexpr int kIdValueMaxChars = 48;
inline constexpr int kIdAddressMaxChars = 8;

ui::DialogTemplate customIdPageTemplate();

struct CustomIdPage {
    std::unique_ptr<ui::Dialog> window;  // null until created

    // The values behind the controls.
    bool useFlag = false;
    int mode = CustomIdManual;
    std::string addressText;
    int length = kIdDefaultLength;
    std::string valueText;
    std::string markerText;  // UTF-8 as typed
    bool busy = false;       // the value check is running

    CustomIdSettings settings;  // the page's own record

    // The texts before the last change, put back when a change is refused.
    std::string acceptedValue, acceptedAddress, acceptedMarker;
};

// Creates the page window as a hidden child of `parent` (inside its control
// `parentControl`, -1 for none) and shows the page's values in it.
void createCustomIdPage(CustomIdPage& page, ui::Dialog& parent, int parentControl);

// Takes the main window's settings before the page is shown: when they are
// enabled the page shows them, otherwise it keeps its defaults.
void loadFrom(CustomIdPage& page, const CustomIdSettings& settings);

// On OK: checks the controls and fills the page's record, or turns the use
// flag off with a message box saying why. The dialog closes either way.
void applyToSettings(CustomIdPage& page);

// The page's event handler (installed by createCustomIdPage).
bool customIdPageEvent(CustomIdPage& page, const ui::Event& event);

// The value text of a record: its first `length` bytes as upper-case
// hexadecimal pairs.
std::string valueTextOf(const CustomIdSettings& settings);

// Whether a text is empty or only hexadecimal digits.
bool isHexText(std::string_view text);

}  // namespace bx::codedata
