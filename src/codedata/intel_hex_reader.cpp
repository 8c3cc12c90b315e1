#include "codedata/intel_hex_reader.h"

#include <new>

#include "codedata/record_hex.h"
#include "codedata/record_pieces.h"
#include "codedata/text_lines.h"

namespace bx::codedata {

namespace {

enum : uint8_t {
    TypeData = 0x00,
    TypeEndOfFile = 0x01,
    TypeSegmentAddress = 0x02,
    TypeLinearAddress = 0x04,
};

int refuse(CodeImage& image, ReadError* error, const ReadError& why) {
    image.blocks.clear();
    updateTotal(image);
    if (error) *error = why;
    return -1;
}

int parse(CodeImage& image, std::string_view text, ReadError* error) {
    RecordPieces pieces;
    pieces.reserveFor(text.size());
    uint32_t base = 0;
    uint8_t record[kMaxLineChars];
    LineReader lines(text);
    TextLine line;
    char bad = 0;
    while (lines.next(&line)) {
        if (line.text[0] != ':') continue;
        const int size = recordHexToBytes(record, int(sizeof record), line.text.substr(1), &bad);
        if (size == kRecordBadCharacter)
            return refuse(image, error, {ReadBadCharacter, line.number, 0, uint8_t(bad)});
        if (size == 0) continue;

        const int count = record[0];
        if (size != count + 5) return refuse(image, error, {ReadBadRecordLength, line.number});
        uint8_t sum = 0;
        for (int i = 0; i < size - 1; ++i) sum = uint8_t(sum + record[i]);
        const uint8_t expected = uint8_t(-sum);
        const uint8_t found = record[size - 1];
        if (expected != found)
            return refuse(image, error, {ReadBadChecksum, line.number, expected, found});

        const uint8_t* data = record + 4;
        switch (record[3]) {
            case TypeData: {
                const uint32_t address = uint32_t(record[1] << 8 | record[2]) + base;
                if (uint64_t(address) + uint32_t(count) > 0x100000000ull)
                    return refuse(image, error, {ReadPastAddressSpace, line.number});
                pieces.add(address, data, uint32_t(count));
                break;
            }
            case TypeEndOfFile:
                return assembleBlocks(pieces, image, error);
            case TypeSegmentAddress:
                if (count != 2) return refuse(image, error, {ReadBadAddressRecord, line.number});
                base = uint32_t(data[0] << 8 | data[1]) << 4;
                break;
            case TypeLinearAddress:
                if (count != 2) return refuse(image, error, {ReadBadAddressRecord, line.number});
                base = uint32_t(data[0] << 8 | data[1]) << 16;
                break;
            default:
                // 03 and 05 give the start address of the program, which is
                // not where its data goes; other types are unknown.
                break;
        }
    }
    return refuse(image, error, {ReadNoEndRecord});
}

}  // namespace

int parseIntelHex(CodeImage& image, std::string_view text, ReadError* error) {
    if (error) *error = ReadError{};
    try {
        return parse(image, text, error);
    } catch (const std::bad_alloc&) {
        return refuse(image, error, {ReadOutOfMemory});
    }
}

}  // namespace bx::codedata
