// The block assembly against a plain model: a map from address to byte in
// which every record is written in file order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "codedata/record_pieces.h"
#include "record_text.h"

namespace bx::codedata::test {
namespace {

// One input record as the assembly receives it: a start address and its bytes in file order.
struct Record {
    uint32_t address;
    Bytes bytes;
};

// The expected result of assembly. blocks are maximal runs of consecutive addresses in ascending
// order. overlap is set only when a later record changes a byte that was already written.
// overlapAddress is then the lowest such address.
struct Model {
    std::vector<Block> blocks;
    bool overlap = false;
    uint32_t overlapAddress = 0;
};

// Writes every byte into an ordered map, so later records win. It then walks the addresses in
// ascending order and starts a new block wherever an address is not one past the end of the last
// block. Example: records {0x10, [1, 2]} then {0x11, [9]} give one block {0x10, [1, 9]}, with an
// overlap at 0x11.
Model modelOf(const std::vector<Record>& records) {
    std::map<uint32_t, uint8_t> memory;
    Model model;
    for (const Record& r : records)
        for (size_t i = 0; i < r.bytes.size(); ++i) {
            const uint32_t at = r.address + uint32_t(i);
            // try_emplace leaves an existing byte in place, so the comparison below sees the
            // earlier value. Rewriting a byte with the same value is therefore not an overlap.
            auto [it, fresh] = memory.try_emplace(at, r.bytes[i]);
            if (!fresh && it->second != r.bytes[i]) {
                // Keeps the lowest differing address over all records, not the first one met in
                // file order.
                if (!model.overlap || at < model.overlapAddress) model.overlapAddress = at;
                model.overlap = true;
                it->second = r.bytes[i];
            }
        }
    for (const auto& [address, byte] : memory) {
        // The end is summed in 64 bits so a block ending at the top of the 32-bit space cannot
        // wrap to 0 and join a block that starts at address 0.
        if (model.blocks.empty() ||
            uint64_t(model.blocks.back().start) + model.blocks.back().bytes.size() != address)
            model.blocks.push_back({address, {}});
        model.blocks.back().bytes.push_back(byte);
    }
    return model;
}

// Feeds the records to RecordPieces in file order, assembles them, and compares the result with
// modelOf. The checks cover the blocks, the overlap flag, the overlap address (only when there is
// an overlap) and the total, which must equal the sum of the block sizes. A failing ASSERT returns
// from this helper only.
void expectAssembly(const std::vector<Record>& records, const std::string& what) {
    RecordPieces pieces;
    for (const Record& r : records) pieces.add(r.address, r.bytes.data(), uint32_t(r.bytes.size()));
    const Model model = modelOf(records);
    CodeImage image;
    ReadError error;
    ASSERT_EQ(assembleBlocks(pieces, image, &error), 0) << what;
    ASSERT_EQ(blocksOf(image), model.blocks) << what;
    EXPECT_EQ(error.overlap, model.overlap) << what;
    if (model.overlap) {
        EXPECT_EQ(error.overlapAddress, model.overlapAddress) << what;
    }
    uint32_t total = 0;
    for (const Block& b : model.blocks) total += uint32_t(b.bytes.size());
    EXPECT_EQ(image.total, total) << what;
}

// values narrows the byte range. With 3 the bytes are 0, 1 or 2, so overlapping records often
// carry equal bytes.
Bytes randomBytes(std::mt19937& random, size_t n, int values = 256) {
    Bytes b(n);
    for (uint8_t& v : b) v = uint8_t(random() % values);
    return b;
}

// Records on a coarse grid of addresses and lengths so that touching,
// equal addresses and overlaps all occur often; few byte values so that
// overlaps with equal bytes occur too.
std::vector<Record> randomRecords(std::mt19937& random, int count) {
    std::vector<Record> records;
    for (int i = 0; i < count; ++i)
        records.push_back({0x1000 + uint32_t(random() % 41) * 4,
                           randomBytes(random, size_t(1 + random() % 3) * 4, 3)});
    return records;
}

// Records written from the bottom up or the top down, touching or with
// gaps, of one length or of several: the runs the store keeps together.
std::vector<Record> orderedRecords(std::mt19937& random, int count, bool descending,
                                   bool oneLength) {
    std::vector<Record> records;
    // Starting high leaves room for descending runs. 20000 records of at most 40 bytes plus a
    // 4-byte gap use 880000 bytes, which is below 0x200000.
    uint32_t address = descending ? 0x200000 : 0x100;
    for (int i = 0; i < count; ++i) {
        const size_t n = oneLength ? 16 : size_t(1 + random() % 40);
        // On average one record in eight leaves a 4-byte hole before it, which splits the run into
        // separate blocks.
        const uint32_t gap = random() % 8 == 0 ? 4 : 0;
        if (descending) {
            // In a descending run the address moves down first, so each record ends at the
            // previous start or 4 bytes below it.
            address -= uint32_t(n) + gap;
            records.push_back({address, randomBytes(random, n)});
        } else {
            address += gap;
            records.push_back({address, randomBytes(random, n)});
            address += uint32_t(n);
        }
    }
    return records;
}

TEST(RecordAssembly, MatchesTheModel) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        // count cycles through 1 to 60.
        const int count = 1 + round % 60;
        std::vector<Record> records;
        // Rounds 0 and 1 of every four use random records, round 2 an ascending run and round 3 a
        // descending run. One length is used when round % 8 is 2 or 3.
        switch (round % 4) {
            case 0:
            case 1:
                records = randomRecords(random, count);
                break;
            case 2:
                records = orderedRecords(random, count, false, round % 8 == 2);
                break;
            default:
                records = orderedRecords(random, count, true, round % 8 == 3);
                break;
        }
        expectAssembly(records, "round " + std::to_string(round));
    }
}

// Enough data for many storage chunks, each released once copied.
TEST(RecordAssembly, LargeFilesInEveryOrder) {
    std::mt19937 random(5);
    for (bool descending : {false, true})
        for (bool oneLength : {false, true})
            expectAssembly(orderedRecords(random, 20000, descending, oneLength),
                           std::string(descending ? "descending" : "ascending") +
                               (oneLength ? ", one length" : ""));
    // 16-byte touching records in random file order. This gives the same memory as the ascending
    // run, but the pieces arrive out of order.
    std::vector<Record> shuffled = orderedRecords(random, 20000, false, true);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    // Covers offsets 3 and 4 inside record 7 and comes last in file order, so its bytes must win.
    // An overlap is reported only where they differ from the random bytes there.
    shuffled.push_back({shuffled[7].address + 3, {0xEE, 0xEF}});  // one late change
    expectAssembly(shuffled, "shuffled");
}

TEST(RecordAssembly, NoPiecesGiveAnEmptyImage) {
    CodeImage image;
    // A block left over from earlier shows that assembly clears the image before it fills it.
    image.blocks.push_back({0, {1}});
    RecordPieces none;
    // A null error pointer is accepted here, where nothing fails.
    EXPECT_EQ(assembleBlocks(none, image, nullptr), 0);
    EXPECT_TRUE(image.blocks.empty());
    EXPECT_EQ(image.total, 0u);
}

TEST(RecordAssembly, BlockOverTheLimitRefused) {
    RecordPieces pieces;
    const Bytes data(250, 0x11);
    // The last piece starts at or below kMaxBlockBytes, so the single touching block holds more
    // than kMaxBlockBytes bytes.
    for (uint32_t at = 0; at <= kMaxBlockBytes; at += 250) pieces.add(at, data.data(), 250);
    CodeImage image;
    ReadError error;
    // A refusal returns -1, sets the status and leaves no blocks in the image.
    EXPECT_EQ(assembleBlocks(pieces, image, &error), -1);
    EXPECT_EQ(error.status, ReadBlockTooLarge);
    EXPECT_TRUE(image.blocks.empty());
}

}  // namespace
}  // namespace bx::codedata::test
