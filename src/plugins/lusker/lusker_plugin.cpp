// Lusker: the HCS12 family (single-wire BDM), sent with the HCS12.bin loader.
#include "plugins/common/family_page.h"
#include "plugins/common/plugin_contract.h"

namespace {

using namespace bx::plugin;
using bx::ui::ControlKind;
using bx::ui::DialogTemplate;
using bx::ui::StyleReadOnly;

// Masking off the low five bits means type ids 0xC0 through 0xDF belong to this family.
bool belongs(uint16_t id) {
    return (id & 0xFFE0) == 0xC0;
}

// The edit under "加密" only shows the backdoor key of an unsecured part.
const DialogTemplate kPage = {
    148,
    "",
    233,
    129,
    {
        {-1, ControlKind::Static, "Freescale HCS12为单线BDM编程", 13, 3, 213, 13},
        {-1, ControlKind::Static, "编程电压:", 12, 23, 42, 8},
        {IdVoltage, ControlKind::ComboBox, "", 56, 22, 65, 47},
        {-1, ControlKind::Static, "编程结束:", 12, 41, 42, 8},
        {IdEndAction, ControlKind::ComboBox, "", 56, 40, 65, 47},
        {-1, ControlKind::Static, "起始BLOCK:", 132, 23, 45, 8},
        {IdStartBlock, ControlKind::ComboBox, "", 179, 22, 34, 47},
        {-1, ControlKind::Static, "结束BLOCK:", 132, 41, 45, 8},
        {IdEndBlock, ControlKind::ComboBox, "", 179, 40, 34, 47},
        {IdDataOp, ControlKind::CheckBox, "操作EEPROM", 149, 70, 65, 12},
        {IdAutoProgram, ControlKind::CheckBox, "自动编程使能", 149, 85, 65, 12},
        {-1, ControlKind::GroupBox, "加密", 16, 67, 114, 30},
        {IdKeyEdit, ControlKind::Edit, "FFFFFFFFFFFFFFFF", 23, 78, 100, 12, StyleReadOnly, 16},
    },
    true,
};

// There is no baud list and the fixed baud is 0, so the options' baud field gets 0. Sectors range
// with CodeRegions narrowing cuts every code-flash region to the chosen sector range. EEPROM
// regions are left out unless the page's data operation is set. The data flag at chip byte 32 is
// copied from the page and never cleared. The loader name is written into the block's loader area.
const FamilyTraits kLusker = {
    .name = "Lusker",
    .belongs = belongs,
    .page = &kPage,
    .bauds = {},
    .fixedBaud = 0,
    .autoProgram = true,
    .range = RangeKind::Sectors,
    .security = Security::None,
    .dataFlagOffset = 32,
    .dataCheckNeedsDataRegion = false,
    .clearDataFlagWithoutRegion = false,
    .layout = ChipLayout::Sectors36,
    .omit = RegionOmit::AllEeprom,
    .narrowing = Narrowing::CodeRegions,
    .summaryGeometry = SummaryGeometry::Sectors,
    .eepromLabel = true,
    .loaderFile = "HCS12.bin",
};

}  // namespace

// The exported entry point the host looks up by name. Every call is forwarded to the common
// dispatcher with this family's traits.
extern "C" __attribute__((visibility("default"))) intptr_t ChipDlgInterface(void* argument,
                                                                            unsigned callType) {
    // One page state per loaded plug-in, created on first call and shared by every later call from
    // the host.
    static FamilyPage page;
    return chipDlgInterface(page, kLusker, argument, callType);
}
