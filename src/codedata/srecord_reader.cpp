#include "codedata/srecord_reader.h"

#include <new>

#include "codedata/record_hex.h"
#include "codedata/record_pieces.h"
#include "codedata/text_lines.h"

namespace bx::codedata {

namespace {

int refuse(CodeImage& image, ReadError* error, const ReadError& why) {
    image.blocks.clear();
    updateTotal(image);
    if (error) *error = why;
    return -1;
}

// Address bytes of the data records S1, S2, S3; 0 for the others.
int dataAddressBytes(char type) {
    switch (type) {
        case '1':
            return 2;
        case '2':
            return 3;
        case '3':
            return 4;
        default:
            return 0;
    }
}

int parse(CodeImage& image, std::string_view text, ReadError* error) {
    RecordPieces pieces;
    pieces.reserveFor(text.size());
    uint8_t record[kMaxLineChars];
    LineReader lines(text);
    TextLine line;
    char bad = 0;
    while (lines.next(&line)) {
        if (line.text.size() < 2 || (line.text[0] != 'S' && line.text[0] != 's')) continue;
        const char type = line.text[1];
        if (type < '0' || type > '9') continue;
        const int size = recordHexToBytes(record, int(sizeof record), line.text.substr(2), &bad);
        if (size == kRecordBadCharacter)
            return refuse(image, error, {ReadBadCharacter, line.number, 0, uint8_t(bad)});
        if (size == 0) continue;

        // The count covers address, data and checksum.
        const int count = record[0];
        const int addressBytes = dataAddressBytes(type);
        if (size != count + 1 || count < addressBytes + 1)
            return refuse(image, error, {ReadBadRecordLength, line.number});
        uint8_t sum = 0;
        for (int i = 0; i < size - 1; ++i) sum = uint8_t(sum + record[i]);
        const uint8_t expected = uint8_t(~sum);
        const uint8_t found = record[size - 1];
        if (expected != found)
            return refuse(image, error, {ReadBadChecksum, line.number, expected, found});

        if (addressBytes == 0) continue;
        uint32_t address = 0;
        for (int i = 0; i < addressBytes; ++i) address = address << 8 | record[1 + i];
        const uint32_t length = uint32_t(count - addressBytes - 1);
        if (uint64_t(address) + length > 0x100000000ull)
            return refuse(image, error, {ReadPastAddressSpace, line.number});
        pieces.add(address, record + 1 + addressBytes, length);
    }
    return assembleBlocks(pieces, image, error);
}

}  // namespace

int parseSRecords(CodeImage& image, std::string_view text, ReadError* error) {
    if (error) *error = ReadError{};
    try {
        return parse(image, text, error);
    } catch (const std::bad_alloc&) {
        return refuse(image, error, {ReadOutOfMemory});
    }
}

}  // namespace bx::codedata
