// Talmer: the R8C families.
#include "plugins/common/family_page.h"
#include "plugins/common/plugin_contract.h"

namespace {

using namespace bx::plugin;
using bx::ui::ControlKind;
using bx::ui::DialogTemplate;

// Three adjacent 32-id families match, so type ids 0x100 through 0x15F belong here.
bool belongs(uint16_t id) {
    const uint16_t family = id & 0xFFE0;
    return family == 0x100 || family == 0x120 || family == 0x140;
}

const DialogTemplate kPage = {
    148,
    "",
    233,
    129,
    {
        {-1, ControlKind::Static, "R8C lx mx 1x 2x 3x配置。", 13, 3, 213, 13},
        {-1, ControlKind::Static, "编程电压:", 23, 29, 42, 8},
        {IdVoltage, ControlKind::ComboBox, "", 67, 28, 55, 47},
        {-1, ControlKind::Static, "编程结束:", 23, 47, 42, 8},
        {IdEndAction, ControlKind::ComboBox, "", 67, 46, 55, 47},
        {-1, ControlKind::Static, "编程速率:", 23, 66, 42, 8},
        {IdBaud, ControlKind::ComboBox, "", 67, 64, 55, 47},
        {IdAutoProgram, ControlKind::CheckBox, "自动编程使能", 137, 27, 65, 12},
        {IdDataOp, ControlKind::CheckBox, "操作DATAFLASH", 137, 45, 65, 12},
    },
    true,
};

// A non-empty list, so the page's chosen baud stays in the block.
const uint32_t kBauds[] = {115200, 250000, 500000};

// The R8c28 layout uses the R8C header length and writes no geometry fields. Data-flash regions
// are left out unless the page's data operation is set. The data flag at ChipR8cDataFlash is
// copied as the page holds it and is not cleared when no data-flash region remains. With no range
// the regions are never cut, and the summary has no geometry lines.
const FamilyTraits kTalmer = {
    .name = "Talmer",
    .belongs = belongs,
    .page = &kPage,
    .bauds = kBauds,
    .fixedBaud = 0,
    .autoProgram = true,
    .range = RangeKind::None,
    .security = Security::None,
    .dataFlagOffset = bx::param::ChipR8cDataFlash,
    .dataCheckNeedsDataRegion = true,
    .clearDataFlagWithoutRegion = false,
    .layout = ChipLayout::R8c28,
    .omit = RegionOmit::AllDataFlash,
    .narrowing = Narrowing::None,
    .summaryGeometry = SummaryGeometry::None,
    .eepromLabel = false,
    .loaderFile = nullptr,
};

}  // namespace

// A function-local page kept for the plug-in's lifetime and shared by every host call.
extern "C" __attribute__((visibility("default"))) intptr_t ChipDlgInterface(void* argument,
                                                                            unsigned callType) {
    static FamilyPage page;
    return chipDlgInterface(page, kTalmer, argument, callType);
}
