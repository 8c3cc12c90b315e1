// Quenby: the 78K0R and RL78 families (single-wire serial programming).
#include "plugins/common/family_page.h"
#include "plugins/common/plugin_contract.h"

namespace {

using namespace bx::plugin;
using bx::ui::ControlKind;
using bx::ui::DialogTemplate;

// Two 32-id families match: 0x40 through 0x5F and 0x80 through 0x9F.
bool belongs(uint16_t id) {
    const uint16_t family = id & 0xFFE0;
    return family == 0x40 || family == 0x80;
}

const DialogTemplate kPage = {
    148,
    "",
    233,
    129,
    {
        {-1, ControlKind::Static, "K0R,RL78为单线串口编程，最高速率1Mbps", 13, 3, 213, 13},
        {-1, ControlKind::Static, "编程电压:", 7, 22, 42, 8},
        {IdVoltage, ControlKind::ComboBox, "", 51, 21, 55, 47},
        {-1, ControlKind::Static, "编程结束:", 7, 40, 42, 8},
        {IdEndAction, ControlKind::ComboBox, "", 51, 39, 55, 47},
        {-1, ControlKind::Static, "编程速率:", 7, 59, 42, 8},
        {IdBaud, ControlKind::ComboBox, "", 51, 57, 55, 47},
        {-1, ControlKind::Static, "起始BLOCK:", 127, 22, 47, 8},
        {IdStartBlock, ControlKind::ComboBox, "", 176, 21, 34, 47},
        {-1, ControlKind::Static, "结束BLOCK:", 126, 40, 48, 8},
        {IdEndBlock, ControlKind::ComboBox, "", 176, 39, 34, 47},
        {IdSecurity, ControlKind::CheckBox, "设置安全选项", 7, 82, 65, 12},
        {IdAutoProgram, ControlKind::CheckBox, "自动编程使能", 78, 82, 65, 12},
        {IdDataOp, ControlKind::CheckBox, "操作DATAFLASH", 147, 82, 65, 12},
        {-1, ControlKind::GroupBox, "安全选项", 7, 97, 219, 28},
        {IdForbidChipErase, ControlKind::CheckBox, "禁止片擦除", 9, 105, 51, 14},
        {IdForbidBoot, ControlKind::CheckBox, "禁止BOOT重写", 63, 105, 60, 14},
        {IdForbidProgram, ControlKind::CheckBox, "禁止编程", 126, 105, 44, 14},
        {IdForbidBlockErase, ControlKind::CheckBox, "禁止块擦除", 172, 105, 51, 14},
    },
    true,
};

// Because the list is not empty, the block keeps the page's chosen baud rather than a fixed one.
const uint32_t kBauds[] = {115200, 250000, 500000, 1000000};

// Blocks range with FirstRegion narrowing cuts only the first kept region to the chosen block
// range. Outside a data operation, the last of several regions is dropped. WithBoot security
// copies the boot-forbid byte as well as the other four security bytes. The data flag at
// ChipDataFlash is copied from the page, then zeroed when no data-flash region is left in the
// block. Block geometry is written into the chip area and listed in the summary.
const FamilyTraits kQuenby = {
    .name = "Quenby",
    .belongs = belongs,
    .page = &kPage,
    .bauds = kBauds,
    .fixedBaud = 0,
    .autoProgram = true,
    .range = RangeKind::Blocks,
    .security = Security::WithBoot,
    .dataFlagOffset = bx::param::ChipDataFlash,
    .dataCheckNeedsDataRegion = true,
    .clearDataFlagWithoutRegion = true,
    .layout = ChipLayout::Blocks36,
    .omit = RegionOmit::LastOfSeveral,
    .narrowing = Narrowing::FirstRegion,
    .summaryGeometry = SummaryGeometry::Blocks,
    .eepromLabel = false,
    .loaderFile = nullptr,
};

}  // namespace

// One page state per loaded plug-in, shared by every host call and passed with these traits to the
// common dispatcher.
extern "C" __attribute__((visibility("default"))) intptr_t ChipDlgInterface(void* argument,
                                                                            unsigned callType) {
    static FamilyPage page;
    return chipDlgInterface(page, kQuenby, argument, callType);
}
