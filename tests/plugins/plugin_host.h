// Loads one family plug-in and drives it as the configuration dialog does:
// a host dialog with the tab control the page sits in, the headless backend,
// and the seven calls through the library's ChipDlgInterface.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chipdb/chip_record.h"
#include "platform/dynlib.h"
#include "plugins/common/family_traits.h"
#include "plugins/common/param_block.h"
#include "plugins/common/plugin_contract.h"
#include "ui/headless/headless_backend.h"

namespace bx::plugin::test {

// Order matters: the constructor creates the host dialog, sends PLUGIN_CREATE, then looks up the
// page. The destructor sends PLUGIN_DESTROY before unloading the library, because entry_ points
// into that library. Every helper goes through call().
class PluginHost {
  public:
    PluginHost(const std::string& name, int pageTemplate) {
        std::string error;
        // The base name gets ".dll" appended. If loading fails, the error text is attached to the
        // failed expectation and construction goes on with entry_ null, so every later call()
        // returns 0.
        library_ = openLibrary(name + ".dll", &error);
        EXPECT_NE(library_, nullptr) << error;
        if (library_)
            entry_ = reinterpret_cast<ChipDlgInterfaceFn>(
                librarySymbol(library_, kChipDlgInterfaceSymbol));
        EXPECT_NE(entry_, nullptr);
        // This is the host dialog, with template 140 and size 345x246. Its only control is a tab
        // control with id 1023 at (102,7), size 236x215. That id is passed to the plug-in below as
        // the parent for its page.
        ui::DialogTemplate host{
            140, "装载", 345, 246, {{1023, ui::ControlKind::TabControl, "", 102, 7, 236, 215}}};
        host_ = backend_.createDialog(host, nullptr);
        host_->setVisible(true);
        PluginCreateArgs args{host_.get(), 1023};
        call(&args, PLUGIN_CREATE);
        // The plug-in is expected to create its page from pageTemplate. If no dialog with that
        // template exists, page_ stays null, and page() must not be used.
        page_ = backend_.findDialog(pageTemplate);
        EXPECT_NE(page_, nullptr);
    }
    ~PluginHost() {
        call(nullptr, PLUGIN_DESTROY);
        closeLibrary(library_);
    }

    // The interface takes a mutable void*, hence the const_cast. A result of 0 means "nothing",
    // both from the plug-in and when no entry point was found.
    intptr_t call(const void* argument, unsigned type) {
        return entry_ ? entry_(const_cast<void*>(argument), type) : 0;
    }
    void show(const chipdb::ChipRecord* r) { call(r, PLUGIN_SHOW); }
    // Only the data pointer goes across, so the block itself must begin with its own length.
    void load(const std::vector<uint8_t>& block) { call(block.data(), PLUGIN_LOAD_PARAMS); }
    std::vector<uint8_t> build(const chipdb::ChipRecord& r) {
        const auto* p = reinterpret_cast<const uint8_t*>(call(&r, PLUGIN_BUILD_PARAMS));
        if (!p) return {};
        // The block starts with a little-endian 32-bit count of the bytes after it. For example, a
        // first word of 20 means a 24-byte copy. The bytes are copied at once into a vector the
        // test owns.
        return std::vector<uint8_t>(p, p + param::getLe32(p) + 4);
    }
    std::string summary(const chipdb::ChipRecord& r) {
        const auto* s = reinterpret_cast<const char*>(call(&r, PLUGIN_GET_SUMMARY));
        return s ? s : "<none>";
    }

    ui::HeadlessDialog& page() { return *page_; }
    ui::HeadlessBackend& backend() { return backend_; }

  private:
    void* library_ = nullptr;
    ChipDlgInterfaceFn entry_ = nullptr;
    ui::HeadlessBackend backend_;
    // Declared after backend_, so it is destroyed before the backend that created it.
    std::unique_ptr<ui::Dialog> host_;
    ui::HeadlessDialog* page_ = nullptr;
};

// A record of the given family built from plain values.
inline std::unique_ptr<chipdb::ChipRecord> chip(uint16_t seriesId, uint16_t typeId,
                                                const std::string& model,
                                                std::vector<chipdb::ChipRegion> regions,
                                                chipdb::ChipGeometry geometry = {},
                                                const std::string& note = "") {
    chipdb::ChipFields f;
    f.seriesName = "S";
    // Equal ids stand for a family with no subseries, so only differing ids get the placeholder
    // subseries name.
    if (typeId != seriesId) f.subseriesName = "T";
    f.modelName = model;
    f.note = note;
    f.seriesId = seriesId;
    f.typeId = typeId;
    f.regions = std::move(regions);
    f.geometry = geometry;
    std::string reason;
    auto r = chipdb::makeChipRecord(f, &reason);
    // On rejection the reason is printed, and the caller gets whatever makeChipRecord returned,
    // possibly null.
    EXPECT_TRUE(r) << reason;
    return r;
}

inline chipdb::ChipGeometry blocks(uint16_t count, uint32_t size) {
    chipdb::ChipGeometry g;
    g.blockCount = count;
    g.blockSize = size;
    return g;
}

inline chipdb::ChipGeometry sectors(uint32_t count, uint32_t size, uint32_t eeCount,
                                    uint32_t eeSize) {
    chipdb::ChipGeometry g;
    g.sectorCount = count;
    g.sectorSize = size;
    g.eeSectorCount = eeCount;
    g.eeSectorSize = eeSize;
    return g;
}

// Lowercase, two digits per byte, high nibble first. For example, {0x1f, 0xa0} gives "1fa0".
inline std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace bx::plugin::test
