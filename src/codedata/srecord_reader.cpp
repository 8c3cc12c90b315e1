/*
 * Reads Motorola S-records line by line into RecordPieces, then assembles them into the image.
 * readSRecordLine decodes the hex after the two-character type, checks the count and checksum of
 * every S0–S9 record, and keeps the data of S1, S2 and S3. parseSRecords runs it over a whole text
 * and turns the first refusal, or an allocation failure, into an emptied image with the reason.
 */
#include "codedata/srecord_reader.h"

#include <new>

#include "codedata/record_hex.h"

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

}  // namespace

int readSRecordLine(SRecordReader& reader, const TextLine& line, ReadError* why) {
    const std::string_view text = recordText(line);
    // Lines that do not begin with an S and a digit are skipped, not refused.
    if (text.size() < 2 || (text[0] != 'S' && text[0] != 's')) return 0;
    const char type = text[1];
    if (type < '0' || type > '9') return 0;
    // More than the line can hold once decoded, since each byte takes two characters.
    uint8_t record[kMaxLineChars];
    char bad = 0;
    const int size = recordHexToBytes(record, int(sizeof record), text.substr(2), &bad);
    if (size == kRecordBadCharacter) {
        *why = {ReadBadCharacter, line.number, 0, uint8_t(bad)};
        return -1;
    }
    // A line with only the type and blanks has no count byte and is skipped.
    if (size == 0) return 0;

    // The count covers address, data and checksum.
    const int count = record[0];
    const int addressBytes = dataAddressBytes(type);
    // size includes the count byte itself. For S1 with count 0x13 there are 19 bytes after the
    // count, so 20 are decoded. A count below addressBytes + 1 leaves no room for both the address
    // and the checksum.
    if (size != count + 1 || count < addressBytes + 1) {
        *why = {ReadBadRecordLength, line.number};
        return -1;
    }
    uint8_t sum = 0;
    for (int i = 0; i < size - 1; ++i) sum = uint8_t(sum + record[i]);
    // The checksum is the ones' complement of the low byte of the sum of the count, address and
    // data bytes.
    const uint8_t expected = uint8_t(~sum);
    const uint8_t found = record[size - 1];
    if (expected != found) {
        *why = {ReadBadChecksum, line.number, expected, found};
        return -1;
    }

    if (addressBytes == 0) return 0;
    uint32_t address = 0;
    for (int i = 0; i < addressBytes; ++i) address = address << 8 | record[1 + i];
    const uint32_t length = uint32_t(count - addressBytes - 1);
    // An S3 record at 0xFFFFFFF0 with 16 data bytes ends exactly at 2^32 and is accepted; with 17
    // it is refused.
    if (uint64_t(address) + length > 0x100000000ull) {
        *why = {ReadPastAddressSpace, line.number};
        return -1;
    }
    reader.pieces.add(address, record + 1 + addressBytes, length);
    return 0;
}

int finishSRecords(SRecordReader& reader, CodeImage& image, ReadError* error) {
    return assembleBlocks(reader.pieces, image, error);
}

int parseSRecords(CodeImage& image, std::string_view text, ReadError* error) {
    ReadError scratch;
    // A local ReadError lets the line reader write reasons without checking for null.
    if (!error) error = &scratch;
    *error = ReadError{};
    try {
        SRecordReader reader;
        LineReader lines(text);
        TextLine line;
        while (lines.next(&line))
            if (readSRecordLine(reader, line, error) != 0) return refuse(image, error, *error);
        return finishSRecords(reader, image, error);
    } catch (const std::bad_alloc&) {
        return refuse(image, error, {ReadOutOfMemory});
    }
}

}  // namespace bx::codedata
