// The combined download image: every loaded file laid over the ones before
// it, made linear for banked chips, cut to the chip's regions when filling
// is on, and its checksum.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "codedata/code_image.h"
#include "codedata/range_list.h"

namespace bx::codedata {

// Chip family (type id & 0xFFE0) whose code files use banked addresses (HCS12).
inline constexpr uint16_t kBankedFamily = 0xC0;

// What the combined image needs to know about the chosen chip.
struct ChipContext {
    uint16_t seriesId = 0;            // the chip record's series id: picks the checksum
    uint16_t typeId = 0;              // the chip section's type id: banked family or not
    std::vector<ChipRegion> regions;  // the chip section's regions: clipping ranges
};

bool isBankedFamily(uint16_t typeId);

enum ComposeStatus : int {
    ComposeOk = 0,
    ComposeNothingLoaded = 1,   // no file loaded or no chip chosen: nothing to do
    ComposeFillEmpty = 2,       // fill on with an empty fill text
    ComposeFillInvalid = 3,     // fill text not all hexadecimal digits
    ComposeTooManyRegions = 4,  // more than kMaxRanges regions
    ComposeBlockTooLarge = 5,   // the first file holds a block over kMaxBlockBytes
    ComposeOutOfMemory = 6,     // no memory left for the combined image
};

// Fill byte from the fill text: the low 8 bits of its hexadecimal value.
// Returns ComposeOk, ComposeFillEmpty or ComposeFillInvalid.
int parseFillText(std::string_view text, uint8_t* fill);

struct ComposeRequest {
    std::span<const CodeImage> files;  // loaded files in load order
    const ChipContext* chip = nullptr;
    bool fillOn = false;
    std::string_view fillText;
    // Runs on the finished image before its checksum is taken (custom ID:
    // it may search the image and fill its fields of the options section).
    std::function<void(const CodeImage&)> resolveCustomId;
};

struct ComposedImage {
    CodeImage image;
    uint16_t checksum = 0;
    uint8_t fill = 0xFF;  // the fill byte in use (0xFF when filling is off)
    // Filling off: the ranges of data that lie outside every region of the
    // chip (the image keeps them; callers warn). Empty when filling is on.
    std::vector<AddressRange> outside;
};

// Builds the combined image:
//  1. fill on → fill byte from the fill text;
//  2. start from a copy of the first file; banked family → linear addresses;
//  3. fill on → cut to the chip's regions;
//  4. lay every further file over it in load order (made linear first for
//     the banked family);
//  5. fill on → cut to the regions again;
//  6. resolveCustomId;
//  7. checksum by the chip's series;
//  8. fill off → the ranges of data outside the chip's regions.
// A failing cut or overlay leaves the image as it was before that step.
// Returns a ComposeStatus; *out is set only with ComposeOk.
int composeDownloadImage(const ComposeRequest& request, ComposedImage* out);

}  // namespace bx::codedata
