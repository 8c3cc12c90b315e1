// The parameter page of a family plug-in and the seven calls of its entry
// point. One page object per loaded plug-in; the library's ChipDlgInterface
// hands every call to chipDlgInterface with the family's traits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chipdb/chip_record.h"
#include "plugins/common/family_traits.h"
#include "plugins/common/param_block.h"
#include "ui/dialog.h"

namespace bx::plugin {

struct FamilyPage {
    const FamilyTraits* traits = nullptr;
    std::unique_ptr<ui::Dialog> window;

    // Values behind the controls.
    int voltage = 0, endAction = 0, baud = 0;
    int startIndex = -1, endIndex = -1;  // -1: not set
    bool security = false, autoProgram = false, dataOp = false;
    bool forbidChipErase = false, forbidBoot = false, forbidProgram = false,
         forbidBlockErase = false;
    bool rangeSet = false;  // a record of the family was shown since the page was created

    // Working copies the handlers update.
    std::array<uint8_t, param::kOptionsLength> options{};
    std::array<uint8_t, param::kChipHeader> chip{};

    // The last results handed out.
    std::string summary;
    std::vector<uint8_t> block;
};

// The whole entry point: dispatches one call on the plug-in's page.
intptr_t chipDlgInterface(FamilyPage& page, const FamilyTraits& traits, void* argument,
                          unsigned callType);

// Parts of the calls, each in its own file.
bool belongsRecord(const FamilyTraits& traits, const chipdb::ChipRecord* record);
std::string composeSummary(const FamilyTraits& traits, const chipdb::ChipRecord& record);
std::vector<uint8_t> buildParamBlock(FamilyPage& page, const chipdb::ChipRecord& record);

}  // namespace bx::plugin
