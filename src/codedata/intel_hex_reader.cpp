/*
 * Reads Intel HEX text into a code image one line at a time. readIntelHexLine checks each record,
 * then either moves the address base or hands data records to the reader's pieces. finishIntelHex
 * turns those pieces into blocks once an end record has been seen. parseIntelHex runs both over a
 * whole text and turns a refused line or memory exhaustion into an emptied image and -1.
 */
#include "codedata/intel_hex_reader.h"

#include <new>

#include "codedata/record_hex.h"

namespace bx::codedata {

namespace {

enum : uint8_t {
    TypeData = 0x00,
    TypeEndOfFile = 0x01,
    TypeSegmentAddress = 0x02,
    TypeLinearAddress = 0x04,
};

int refuseLine(ReadError* why, const ReadError& reason) {
    *why = reason;
    return LineRefused;
}

// Every failure ends here, so the image never keeps partial blocks and its total matches the empty
// list.
int refuse(CodeImage& image, ReadError* error, const ReadError& why) {
    image.blocks.clear();
    updateTotal(image);
    if (error) *error = why;
    return -1;
}

}  // namespace

int readIntelHexLine(IntelHexReader& reader, const TextLine& line, ReadError* why) {
    const std::string_view text = recordText(line);
    if (text.empty() || text[0] != ':') return LineRead;
    uint8_t record[kMaxLineChars];
    char bad = 0;
    const int size = recordHexToBytes(record, int(sizeof record), text.substr(1), &bad);
    if (size == kRecordBadCharacter)
        return refuseLine(why, {ReadBadCharacter, line.number, 0, uint8_t(bad)});
    // A colon with no hexadecimal pair after it is skipped.
    if (size == 0) return LineRead;

    const int count = record[0];
    // Count, two address bytes, type and checksum come with the data: count 0x10 needs 21 bytes.
    if (size != count + 5) return refuseLine(why, {ReadBadRecordLength, line.number});
    uint8_t sum = 0;
    for (int i = 0; i < size - 1; ++i) sum = uint8_t(sum + record[i]);
    const uint8_t expected = uint8_t(-sum);
    const uint8_t found = record[size - 1];
    if (expected != found) return refuseLine(why, {ReadBadChecksum, line.number, expected, found});

    const uint8_t* data = record + 4;
    switch (record[3]) {
        case TypeData: {
            // Base and offset add in 32 bits; 16 bytes at offset 0xFFF8 under base 0xFFFF0000
            // would end past 4 GiB and are refused.
            const uint32_t address = uint32_t(record[1] << 8 | record[2]) + reader.base;
            if (uint64_t(address) + uint32_t(count) > 0x100000000ull)
                return refuseLine(why, {ReadPastAddressSpace, line.number});
            reader.pieces.add(address, data, uint32_t(count));
            break;
        }
        case TypeEndOfFile:
            reader.ended = true;
            return LineEndOfData;
        case TypeSegmentAddress:
            if (count != 2) return refuseLine(why, {ReadBadAddressRecord, line.number});
            // The segment value times 16: 0x1234 gives base 0x12340, replacing any linear base.
            reader.base = uint32_t(data[0] << 8 | data[1]) << 4;
            break;
        case TypeLinearAddress:
            if (count != 2) return refuseLine(why, {ReadBadAddressRecord, line.number});
            // 0x0800 gives base 0x08000000.
            reader.base = uint32_t(data[0] << 8 | data[1]) << 16;
            break;
        default:
            // 03 and 05 give the start address of the program, which is
            // not where its data goes; other types are unknown.
            break;
    }
    return LineRead;
}

int finishIntelHex(IntelHexReader& reader, CodeImage& image, ReadError* error) {
    if (!reader.ended) {
        reader.pieces.clear();
        // Pieces collected so far are dropped along with the image's blocks.
        return refuse(image, error, {ReadNoEndRecord});
    }
    return assembleBlocks(reader.pieces, image, error);
}

int parseIntelHex(CodeImage& image, std::string_view text, ReadError* error) {
    ReadError scratch;
    // A local ReadError lets callers pass null while every path below still writes a reason.
    if (!error) error = &scratch;
    *error = ReadError{};
    try {
        IntelHexReader reader;
        LineReader lines(text);
        TextLine line;
        while (lines.next(&line)) {
            const int result = readIntelHexLine(reader, line, error);
            if (result == LineRefused) return refuse(image, error, *error);
            if (result == LineEndOfData) break;
        }
        return finishIntelHex(reader, image, error);
    } catch (const std::bad_alloc&) {
        return refuse(image, error, {ReadOutOfMemory});
    }
}

}  // namespace bx::codedata
