/*
 * Runs one family's parameter page. create builds the hidden child dialog and seeds the options
 * section; show refills the block range lists for a record of the family; load takes a saved
 * parameter block into the working copies. chipDlgInterface dispatches the plug-in calls to these
 * functions. Three layers are kept in step: the dialog controls, the plain fields of FamilyPage
 * (readControls and pushControls copy between these two), and the options and chip byte arrays
 * that become the parameter block. Which controls take part is decided on each call from
 * FamilyTraits.
 */
#include "plugins/common/family_page.h"

#include <algorithm>
#include <cstdio>

#include "plugins/common/plugin_contract.h"

namespace bx::plugin {

namespace {

using chipdb::ChipRecord;
using ui::ControlKind;
using ui::Dialog;
using ui::Event;
using ui::EventKind;

constexpr uint32_t kRangeListMax = 0x10000;  // the block fields are 16 bits wide

// The item index is the stored value: it goes straight into OptVoltage or OptEndAction, so
// reordering items changes what is written.
const char* const kVoltages[] = {"3.3V", "5.0V", "不打开电源"};
const char* const kEndActions[] = {"复位关闭电源", "复位运行"};

bool hasSecurity(const FamilyTraits& t) {
    return t.security != Security::None;
}
bool hasDataCheck(const FamilyTraits& t) {
    return t.dataFlagOffset >= 0;
}

// The forbid boxes the family has, with the chip-section flag each writes.
struct ForbidBox {
    int id;
    size_t offset;
    // A pointer to member lets one loop read, push and apply all four boxes.
    bool FamilyPage::*value;
};
constexpr ForbidBox kForbidBoxes[] = {
    {IdForbidChipErase, param::ChipForbidChipErase, &FamilyPage::forbidChipErase},
    {IdForbidBoot, param::ChipForbidBoot, &FamilyPage::forbidBoot},
    {IdForbidProgram, param::ChipForbidProgram, &FamilyPage::forbidProgram},
    {IdForbidBlockErase, param::ChipForbidBlockErase, &FamilyPage::forbidBlockErase},
};
// Every box needs a security mode, and the boot box needs WithBoot: under WithoutBoot the chip
// erase, program and block erase boxes exist, but the boot box does not.
bool familyHasBox(const FamilyTraits& t, int id) {
    return hasSecurity(t) && (id != IdForbidBoot || t.security == Security::WithBoot);
}

void fillRangeLists(Dialog& w, uint32_t count) {
    w.clearItems(IdStartBlock);
    w.clearItems(IdEndBlock);
    char text[16];
    for (uint32_t i = 0; i < std::min(count, kRangeListMax); ++i) {
        // Items read "00", "01" … "10"; a count of 0 leaves both lists empty.
        std::snprintf(text, sizeof text, "%02u", i);
        w.addItem(IdStartBlock, text);
        w.addItem(IdEndBlock, text);
    }
}

void setFullRange(FamilyPage& p, uint32_t count) {
    fillRangeLists(*p.window, count);
    p.startIndex = 0;
    // A count of 0 gives -1, the "not set" value.
    p.endIndex = static_cast<int>(std::min(count, kRangeListMax)) - 1;
}

// Only the controls the family has are read; fields of absent controls keep their values.
void readControls(FamilyPage& p) {
    const FamilyTraits& t = *p.traits;
    const Dialog& w = *p.window;
    p.voltage = w.currentIndex(IdVoltage);
    p.endAction = w.currentIndex(IdEndAction);
    if (!t.bauds.empty()) p.baud = w.currentIndex(IdBaud);
    if (t.range != RangeKind::None) {
        p.startIndex = w.currentIndex(IdStartBlock);
        p.endIndex = w.currentIndex(IdEndBlock);
    }
    if (hasSecurity(t)) p.security = w.isChecked(IdSecurity);
    for (const ForbidBox& b : kForbidBoxes)
        if (familyHasBox(t, b.id)) p.*b.value = w.isChecked(b.id);
    if (t.autoProgram) p.autoProgram = w.isChecked(IdAutoProgram);
    if (hasDataCheck(t)) p.dataOp = w.isChecked(IdDataOp);
}

void pushControls(FamilyPage& p) {
    const FamilyTraits& t = *p.traits;
    Dialog& w = *p.window;
    w.setCurrentIndex(IdVoltage, p.voltage);
    w.setCurrentIndex(IdEndAction, p.endAction);
    if (!t.bauds.empty()) w.setCurrentIndex(IdBaud, p.baud);
    if (t.range != RangeKind::None) {
        w.setCurrentIndex(IdStartBlock, p.startIndex);
        w.setCurrentIndex(IdEndBlock, p.endIndex);
    }
    if (hasSecurity(t)) w.setChecked(IdSecurity, p.security);
    for (const ForbidBox& b : kForbidBoxes)
        if (familyHasBox(t, b.id)) w.setChecked(b.id, p.*b.value);
    if (t.autoProgram) w.setChecked(IdAutoProgram, p.autoProgram);
    if (hasDataCheck(t)) w.setChecked(IdDataOp, p.dataOp);
}

// Security on: the forbid boxes show the flags held in the working copy and
// can be used; off: unticked and disabled (the held flags stay).
void applySecurity(FamilyPage& p, bool on) {
    for (const ForbidBox& b : kForbidBoxes) {
        if (!familyHasBox(*p.traits, b.id)) continue;
        // The chip byte is only read here, so a flag cleared by switching security off comes back
        // when it is switched on again.
        p.*b.value = on && p.chip[b.offset] != 0;
        p.window->setChecked(b.id, p.*b.value);
        p.window->setEnabled(b.id, on);
    }
}

bool onEvent(FamilyPage& p, const Event& e) {
    if (e.kind != EventKind::SelChanged && e.kind != EventKind::Command) return false;
    const FamilyTraits& t = *p.traits;
    // Every control is read first, so the fields are current whichever control raised the event.
    readControls(p);
    auto& o = p.options;
    switch (e.id) {
        case IdVoltage:
            o[param::OptVoltage] = static_cast<uint8_t>(p.voltage);
            return true;
        case IdEndAction:
            o[param::OptEndAction] = static_cast<uint8_t>(p.endAction);
            return true;
        case IdBaud:
            // An index outside the rate list leaves OptBaud unchanged.
            if (p.baud >= 0 && p.baud < static_cast<int>(t.bauds.size()))
                param::putLe32(&o[param::OptBaud], t.bauds[static_cast<size_t>(p.baud)]);
            return true;
        case IdStartBlock:
        case IdEndBlock:
            return true;  // the indices are all the range needs
        case IdSecurity:
            p.chip[param::ChipSecurity] = p.security;
            applySecurity(p, p.security);
            return true;
        case IdAutoProgram:
            // Without the check box, options 16 keeps the u32 0xFFFFFFFF written by create.
            if (t.autoProgram) o[param::OptAutoProgram] = p.autoProgram;
            return true;
        case IdDataOp:
            if (hasDataCheck(t)) p.chip[static_cast<size_t>(t.dataFlagOffset)] = p.dataOp;
            return true;
        default:
            break;
    }
    // Forbid boxes are reached only when the switch falls through; each box's bool becomes its
    // chip byte.
    for (const ForbidBox& b : kForbidBoxes) {
        if (e.id == b.id && familyHasBox(t, b.id)) {
            p.chip[b.offset] = p.*b.value;
            return true;
        }
    }
    return false;
}

intptr_t create(FamilyPage& p, const FamilyTraits& t, const PluginCreateArgs* args) {
    // Returns 0 whether or not it succeeds; a failed create shows as a null window, which
    // chipDlgInterface checks.
    if (!args || !args->parent) return 0;
    // Resets every field and releases any earlier dialog.
    p = FamilyPage{};
    p.traits = &t;
    p.window = args->parent->createChild(*t.page, args->parentControl);
    if (!p.window) return 0;
    Dialog& w = *p.window;
    // Stays hidden until show receives a record of the family.
    w.setVisible(false);
    for (const char* v : kVoltages) w.addItem(IdVoltage, v);
    for (const char* a : kEndActions) w.addItem(IdEndAction, a);
    for (uint32_t b : t.bauds) w.addItem(IdBaud, std::to_string(b));
    // Security starts off, so the forbid boxes start disabled.
    for (const ForbidBox& b : kForbidBoxes)
        if (familyHasBox(t, b.id)) w.setEnabled(b.id, false);

    // The default rate is the first listed one, or fixedBaud when there is no combo.
    param::putLe32(&p.options[param::OptBaud], t.bauds.empty() ? t.fixedBaud : t.bauds[0]);
    param::putLe32(&p.options[param::OptCountLimit], 0xFFFFFFFF);
    if (!t.autoProgram) param::putLe32(&p.options[param::OptAutoProgram], 0xFFFFFFFF);

    // The handler keeps this address, so the FamilyPage must not move while the dialog exists.
    FamilyPage* page = &p;
    w.setEventHandler([page](const Event& e) { return page->window && onEvent(*page, e); });
    pushControls(p);
    return 0;
}

void place(FamilyPage& p, const PageRect* r) {
    if (r) p.window->placePixels({r->x, r->y, r->width, r->height});
}

void show(FamilyPage& p, const ChipRecord* record) {
    const FamilyTraits& t = *p.traits;
    if (!belongsRecord(t, record)) {
        p.window->setVisible(false);
        return;
    }
    p.window->setVisible(true);
    if (hasDataCheck(t) && t.dataCheckNeedsDataRegion)
        p.window->setEnabled(IdDataOp, chipdb::chipHasRegionType(*record, chipdb::RegionDataFlash));
    if (t.range != RangeKind::None) {
        const chipdb::ChipGeometry g = chipdb::chipGeometry(*record);
        // Each shown record refills the lists, so the selection returns to the full range.
        setFullRange(p, t.range == RangeKind::Blocks ? g.blockCount : g.sectorCount);
        p.rangeSet = true;
    }
    pushControls(p);
}

void load(FamilyPage& p, const uint8_t* block) {
    const FamilyTraits& t = *p.traits;
    if (!block) return;
    const size_t header =
        t.layout == ChipLayout::R8c28 ? param::kChipHeaderR8c : param::kChipHeader;
    // A block shorter than the options plus this family's chip header is ignored, and the page
    // keeps its state.
    if (param::getLe32(block) < param::kOptionsLength + header) return;  // not a whole block
    if (!t.belongs(param::getLe16(block + param::kChipAt + param::ChipTypeId))) return;

    std::copy_n(block + param::kOptionsAt, param::kOptionsLength, p.options.begin());
    // Zeroing first matters for R8C: its header is 28 bytes, so bytes 28 to 35 of the 36-byte copy
    // stay zero.
    p.chip.fill(0);
    std::copy_n(block + param::kChipAt, header, p.chip.begin());
    const auto& o = p.options;
    p.voltage = o[param::OptVoltage];
    p.endAction = o[param::OptEndAction];
    if (!t.bauds.empty()) {
        // An unlisted rate shows the first item; the working copy keeps it.
        const uint32_t baud = param::getLe32(&o[param::OptBaud]);
        const auto it = std::find(t.bauds.begin(), t.bauds.end(), baud);
        p.baud = it == t.bauds.end() ? 0 : static_cast<int>(it - t.bauds.begin());
    }
    // The range comes back as the full span of the stored block count; no saved start or end is
    // restored.
    if (t.range != RangeKind::None) setFullRange(p, param::getLe16(&p.chip[param::ChipBlockCount]));
    if (hasDataCheck(t)) p.dataOp = p.chip[static_cast<size_t>(t.dataFlagOffset)] != 0;
    // Only a byte of exactly 1 counts as ticked, so the u32 0xFFFFFFFF form reads as off.
    if (t.autoProgram) p.autoProgram = o[param::OptAutoProgram] == 1;
    if (hasSecurity(t)) {
        p.security = p.chip[param::ChipSecurity] != 0;
        // With security off, the forbid flags are cleared in the chip copy so the built block does
        // not carry them.
        if (!p.security)
            for (const ForbidBox& b : kForbidBoxes) p.chip[b.offset] = 0;
        applySecurity(p, p.security);
    }
    pushControls(p);
}

}  // namespace

bool belongsRecord(const FamilyTraits& traits, const ChipRecord* record) {
    return record && traits.belongs(record->seriesId);
}

intptr_t chipDlgInterface(FamilyPage& p, const FamilyTraits& t, void* argument, unsigned callType) {
    // Create is handled before the window test; every other call returns 0 until a create has
    // succeeded.
    if (callType == PLUGIN_CREATE)
        return create(p, t, static_cast<const PluginCreateArgs*>(argument));
    if (!p.window) return 0;
    const auto* record = static_cast<const ChipRecord*>(argument);
    switch (callType) {
        case PLUGIN_PLACE:
            place(p, static_cast<const PageRect*>(argument));
            return 0;
        case PLUGIN_LOAD_PARAMS:
            load(p, static_cast<const uint8_t*>(argument));
            return 0;
        case PLUGIN_GET_SUMMARY:
            if (!belongsRecord(t, record)) return 0;
            p.summary = composeSummary(t, *record);
            // The pointer stays valid until the next summary call or destroy.
            return reinterpret_cast<intptr_t>(p.summary.c_str());
        case PLUGIN_BUILD_PARAMS:
            if (!belongsRecord(t, record)) return 0;
            p.block = buildParamBlock(p, *record);
            // Points into p.block; an empty block is returned as 0.
            return p.block.empty() ? 0 : reinterpret_cast<intptr_t>(p.block.data());
        case PLUGIN_SHOW:
            show(p, record);
            return 0;
        case PLUGIN_DESTROY:
            p = FamilyPage{};
            return 0;
        default:
            return 0;
    }
}

}  // namespace bx::plugin
