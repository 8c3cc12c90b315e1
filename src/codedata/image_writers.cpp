/*
 * Turns a code image into an output file chosen by the path's extension and writes it atomically.
 * Intel HEX and S-record text are built record by record through RecordLine, which appends
 * hexadecimal pairs to one string and keeps the byte sum each record's checksum needs. A raw
 * binary is flattened with mergeBlockLists and padded with the fill byte. Allocation failures
 * while building become status codes.
 */
#include "codedata/image_writers.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "codedata/code_file.h"
#include "codedata/overlay_image.h"
#include "platform/atomic_file.h"

namespace bx::codedata {

namespace {

// A 16-byte Intel HEX record is a colon, 21 bytes as 42 digits and CR LF: 45 characters, the
// figure formatIntelHex reserves by.
constexpr uint32_t kBytesPerRecord = 16;
const char kHexDigits[] = "0123456789ABCDEF";

// One record line: a lead-in, then bytes as hexadecimal pairs, then CR LF.
class RecordLine {
  public:
    explicit RecordLine(std::string& out) : out_(out) {}
    void begin(const char* lead) { out_ += lead; }
    void byte(uint8_t value) {
        out_ += kHexDigits[value >> 4];
        out_ += kHexDigits[value & 15];
        // The sum wraps at 256 and takes every byte since the last end(), so count, address and
        // type bytes are in it but the lead-in is not.
        sum_ = uint8_t(sum_ + value);
    }
    void bytes(const uint8_t* data, size_t n) {
        for (size_t i = 0; i < n; ++i) byte(data[i]);
    }
    uint8_t sum() const { return sum_; }
    // The checksum byte itself passes through byte(), so the sum is reset afterwards and the next
    // record starts at zero.
    void end(uint8_t checksum) {
        byte(checksum);
        out_ += "\r\n";
        sum_ = 0;
    }

  private:
    std::string& out_;
    uint8_t sum_ = 0;
};

void hexRecord(RecordLine& line, uint8_t type, uint16_t address, const uint8_t* data, size_t n) {
    line.begin(":");
    line.byte(uint8_t(n));
    line.byte(uint8_t(address >> 8));
    line.byte(uint8_t(address));
    line.byte(type);
    line.bytes(data, n);
    // The checksum is the two's complement of the sum, so all record bytes add to zero: bytes
    // summing to 0x3C get checksum 0xC4.
    line.end(uint8_t(-line.sum()));
}

void sRecord(RecordLine& line, char type, int addressBytes, uint32_t address, const uint8_t* data,
             size_t n) {
    const char lead[3] = {'S', type, 0};
    line.begin(lead);
    // The count covers address, data and checksum: 16 bytes in an S1 record give 2 + 16 + 1 = 19.
    line.byte(uint8_t(addressBytes + n + 1));
    for (int i = addressBytes - 1; i >= 0; --i) line.byte(uint8_t(address >> (8 * i)));
    line.bytes(data, n);
    // Ones' complement here, unlike the Intel HEX record.
    line.end(uint8_t(~line.sum()));
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
        // Only `a` is lowered, so `b` must already be lowercase.
        if (x != b[i]) return false;
    }
    return true;
}

// False when the binary would be longer than kMaxBinarySpan.
bool binaryBytes(const CodeImage& image, uint8_t fill, std::string* bytes) {
    const std::vector<DataBlock> flat = mergeBlockLists({&image.blocks});
    bytes->clear();
    if (flat.empty()) return true;
    // Merged blocks are disjoint and ascending, so the first starts lowest and the last ends
    // highest.
    const uint64_t base = flat.front().start;
    // Checked before allocating, so a too-wide span never reaches assign.
    if (flat.back().end() - base > kMaxBinarySpan) return false;
    std::string& out = *bytes;
    out.assign(static_cast<size_t>(flat.back().end() - base), char(fill));
    for (const DataBlock& block : flat)
        std::copy(block.bytes.begin(), block.bytes.end(), out.begin() + (block.start - base));
    return true;
}

}  // namespace

int imageFormatForPath(std::string_view path) {
    const std::string_view ext = fileExtension(path);
    if (equalsNoCase(ext, "hex") || equalsNoCase(ext, "hxf") || equalsNoCase(ext, "hxb"))
        return FormatIntelHex;
    if (isSRecordExtension(ext)) return FormatSRecord;
    if (isRawBinaryExtension(ext)) return FormatBinary;
    return FormatUnknown;
}

std::string formatIntelHex(const CodeImage& image) {
    std::string out;
    out.reserve(size_t(image.total) * 45 / 16 + 64);
    RecordLine line(out);
    uint32_t upper = 0;  // upper 16 address bits in force
    for (const DataBlock& block : image.blocks) {
        uint64_t address = block.start;
        size_t done = 0;
        while (done < block.bytes.size()) {
            const uint32_t high = uint32_t(address >> 16);
            // upper starts at 0, so data below 0x10000 needs no 04 record; a later block back
            // below a 64 KiB line already left gets a fresh 04.
            if (high != upper) {
                const uint8_t value[2] = {uint8_t(high >> 8), uint8_t(high)};
                hexRecord(line, 0x04, 0, value, 2);
                upper = high;
            }
            // At address 0x1FFF8 this is 8, so 16 bytes split into 8 there and 8 more after a new
            // 04 record.
            const uint64_t toBoundary = 0x10000 - (address & 0xFFFF);
            const size_t n = static_cast<size_t>(
                std::min<uint64_t>({kBytesPerRecord, toBoundary, block.bytes.size() - done}));
            hexRecord(line, 0x00, uint16_t(address), block.bytes.data() + done, n);
            done += n;
            address += n;
        }
    }
    hexRecord(line, 0x01, 0, nullptr, 0);
    return out;
}

std::string formatSRecords(const CodeImage& image) {
    uint64_t highest = 0;
    for (const DataBlock& block : image.blocks)
        if (!block.bytes.empty()) highest = std::max(highest, block.end() - 1);
    // highest is the last byte's address: up to 0xFFFF uses S1/S9, up to 0xFFFFFF S2/S8, above
    // that S3/S7.
    const int addressBytes = highest <= 0xFFFF ? 2 : highest <= 0xFFFFFF ? 3 : 4;
    const char dataType = char('1' + addressBytes - 2);
    const char endType = char('9' - (addressBytes - 2));

    std::string out;
    out.reserve(size_t(image.total) * 2 + image.total / 16 * 16 + 64);
    RecordLine line(out);
    sRecord(line, '0', 2, 0, nullptr, 0);
    for (const DataBlock& block : image.blocks) {
        for (size_t done = 0; done < block.bytes.size(); done += kBytesPerRecord) {
            const size_t n = std::min<size_t>(kBytesPerRecord, block.bytes.size() - done);
            sRecord(line, dataType, addressBytes, uint32_t(block.start + done),
                    block.bytes.data() + done, n);
        }
    }
    sRecord(line, endType, addressBytes, 0, nullptr, 0);
    return out;
}

int writeImageFile(const CodeImage& image, const std::string& path, uint8_t fill) {
    std::string bytes;
    try {
        switch (imageFormatForPath(path)) {
            case FormatIntelHex:
                bytes = formatIntelHex(image);
                break;
            case FormatSRecord:
                bytes = formatSRecords(image);
                break;
            case FormatBinary:
                if (!binaryBytes(image, fill, &bytes)) return WriteBinaryTooLong;
                break;
            default:
                return WriteUnknownFormat;
        }
    } catch (const std::bad_alloc&) {
        return WriteOutOfMemory;
    } catch (const std::length_error&) {
        return WriteOutOfMemory;
    }
    // Any file status other than FileOk becomes WriteFailed.
    return writeFileAtomic(path, bytes) == FileOk ? WriteOk : WriteFailed;
}

}  // namespace bx::codedata
