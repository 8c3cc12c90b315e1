/*
 * Composes the download image from the loaded files and the chosen chip. The result is built in a
 * local ComposedImage and moved into *out only at the end. Every early return therefore leaves
 * *out untouched. Failures are reported as ComposeStatus values.
 */
#include "codedata/compose_image.h"

#include <new>

#include "codedata/banked_addresses.h"
#include "codedata/image_checksum.h"
#include "codedata/outside_regions.h"
#include "codedata/overlay_image.h"
#include "platform/text.h"

namespace bx::codedata {

bool isBankedFamily(uint16_t typeId) {
    // The mask drops the low 5 bits, so type ids 0xC0 through 0xDF count as banked.
    return (typeId & 0xFFE0) == kBankedFamily;
}

int parseFillText(std::string_view text, uint8_t* fill) {
    if (text.empty()) return ComposeFillEmpty;
    uint32_t value = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return ComposeFillInvalid;
        // Bits shifted past 32 are lost, but the low byte is always the last two digits: "1AB"
        // gives 0xAB.
        value = value << 4 | uint32_t(digit);
    }
    *fill = uint8_t(value);
    return ComposeOk;
}

int composeDownloadImage(const ComposeRequest& request, ComposedImage* out) {
    if (request.files.empty() || !request.chip) return ComposeNothingLoaded;
    const ChipContext& chip = *request.chip;
    const bool banked = isBankedFamily(chip.typeId);

    uint8_t fill = 0xFF;
    RangeList ranges;
    if (request.fillOn) {
        const int status = parseFillText(request.fillText, &fill);
        if (status != ComposeOk) return status;
        // Ranges are built only when filling is on; otherwise they stay unused.
        if (!makeRangeList(chip.regions, &ranges)) return ComposeTooManyRegions;
    }

    ComposedImage result;
    CodeImage& image = result.image;
    if (!adoptBlocks(image, request.files.front().blocks)) return ComposeBlockTooLarge;
    try {
        if (banked) mapBankedAddresses(image);
        if (request.fillOn) clipToRegions(image, ranges, fill);

        for (size_t i = 1; i < request.files.size(); ++i) {
            const CodeImage& file = request.files[i];
            if (banked) {
                CodeImage mapped;
                // The file is const, and mapping rewrites blocks in place, so a copy is mapped.
                mapped.blocks = file.blocks;
                mapBankedAddresses(mapped);
                overlayImage(image, mapped);
            } else {
                overlayImage(image, file);
            }
        }
    } catch (const std::bad_alloc&) {
        return ComposeOutOfMemory;
    }
    // The second cut removes data that later files laid outside the regions.
    if (request.fillOn) clipToRegions(image, ranges, fill);

    if (request.resolveCustomId) request.resolveCustomId(image);
    updateTotal(image);
    result.checksum = imageChecksum(image, chip.seriesId);
    result.fill = fill;
    try {
        if (!request.fillOn) result.outside = rangesOutsideRegions(image, chip.regions);
    } catch (const std::bad_alloc&) {
        return ComposeOutOfMemory;
    }
    *out = std::move(result);
    return ComposeOk;
}

}  // namespace bx::codedata
