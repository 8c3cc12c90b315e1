// Orvik: the 78K0S family (single-wire serial at a fixed 115200 bit/s).
#include "plugins/common/family_page.h"
#include "plugins/common/plugin_contract.h"

namespace {

using namespace bx::plugin;
using bx::ui::ControlKind;
using bx::ui::DialogTemplate;
using bx::ui::StyleDisabled;

// Type ids 0x60 through 0x7F inclusive belong to this family.
bool belongs(uint16_t id) {
    return id >= 0x60 && id <= 0x7F;
}

const DialogTemplate kPage = {
    1004,
    "",
    233,
    129,
    {
        {-1, ControlKind::Static, "78K0S为单线串口编程，波特率为115200bps，输出X1时钟8M", 9, 3, 218,
         16},
        {-1, ControlKind::GroupBox, "接口选项", 7, 25, 219, 33},
        {-1, ControlKind::Static, "编程电压：", 13, 39, 42, 8},
        {IdVoltage, ControlKind::ComboBox, "", 57, 38, 55, 47},
        {-1, ControlKind::Static, "编程结束：", 120, 39, 42, 8},
        {IdEndAction, ControlKind::ComboBox, "", 163, 38, 55, 47},
        {-1, ControlKind::GroupBox, "安全选项", 7, 62, 219, 63},
        {IdSecurity, ControlKind::CheckBox, "设置安全选项", 26, 75, 65, 12},
        {IdForbidBlockErase, ControlKind::CheckBox, "禁止块擦除", 26, 90, 74, 14, StyleDisabled},
        {IdForbidChipErase, ControlKind::CheckBox, "禁止片擦除", 26, 104, 74, 14, StyleDisabled},
        {IdForbidProgram, ControlKind::CheckBox, "禁止编程", 111, 90, 74, 14, StyleDisabled},
    },
    true,
};

// With no baud list, 115200 is forced into the options' baud field. autoProgram false forces the
// auto-program option to 0xFFFFFFFF. No range means regions keep their full extent and no region
// is omitted. The Blocks36 layout with WithoutBoot security writes block geometry and copies the
// security, program, block-erase and chip-erase bytes, but not the boot byte. There is no data
// flag and no loader area.
const FamilyTraits kOrvik = {
    .name = "Orvik",
    .belongs = belongs,
    .page = &kPage,
    .bauds = {},
    .fixedBaud = 115200,
    .autoProgram = false,
    .range = RangeKind::None,
    .security = Security::WithoutBoot,
    .dataFlagOffset = -1,
    .dataCheckNeedsDataRegion = false,
    .clearDataFlagWithoutRegion = false,
    .layout = ChipLayout::Blocks36,
    .omit = RegionOmit::None,
    .narrowing = Narrowing::None,
    .summaryGeometry = SummaryGeometry::Blocks,
    .eepromLabel = false,
    .loaderFile = nullptr,
};

}  // namespace

// The page state is a function-local static, one per loaded plug-in, kept across all host calls
// and handed to the common dispatcher with these traits.
extern "C" __attribute__((visibility("default"))) intptr_t ChipDlgInterface(void* argument,
                                                                            unsigned callType) {
    static FamilyPage page;
    return chipDlgInterface(page, kOrvik, argument, callType);
}
