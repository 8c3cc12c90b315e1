// The block assembly against a literal rendering of the chain rule: rescan
// from the first piece after every append.
#include <gtest/gtest.h>

#include <random>

#include "codedata/record_pieces.h"
#include "record_text.h"

namespace bx::codedata::test {
namespace {

std::vector<Block> literalAssembly(const RecordPieces& input) {
    const auto& p = input.pieces;
    std::vector<bool> used(p.size(), false);
    std::vector<Block> out;
    for (;;) {
        size_t first = p.size();
        for (size_t i = 0; i < p.size(); ++i)
            if (!used[i] && (first == p.size() || p[i].address < p[first].address)) first = i;
        if (first == p.size()) return out;
        Block block{p[first].address, {}};
        size_t piece = first;
        for (;;) {
            used[piece] = true;
            const uint8_t* data = input.data.data() + p[piece].offset;
            block.bytes.insert(block.bytes.end(), data, data + p[piece].length);
            const uint64_t end = uint64_t(p[piece].address) + p[piece].length;
            piece = p.size();
            for (size_t i = 0; i < p.size(); ++i)
                if (!used[i] && p[i].address == end) {
                    piece = i;
                    break;
                }
            if (piece == p.size()) break;
        }
        out.push_back(std::move(block));
    }
}

// Pieces on a coarse grid of addresses and lengths so that chains, equal
// addresses and overlaps all occur often.
RecordPieces randomPieces(std::mt19937& random, int count) {
    RecordPieces pieces;
    std::uniform_int_distribution<int> slot(0, 40), length(1, 3), value(0, 255);
    for (int i = 0; i < count; ++i) {
        const uint32_t address = 0x1000 + uint32_t(slot(random)) * 4;
        Bytes data(size_t(length(random)) * 4);
        for (uint8_t& b : data) b = uint8_t(value(random));
        pieces.add(address, data.data(), uint32_t(data.size()));
    }
    return pieces;
}

// Pieces in ascending order without overlap (the usual file), touching or
// with gaps, so chains run over many pieces.
RecordPieces ascendingPieces(std::mt19937& random, int count) {
    RecordPieces pieces;
    std::uniform_int_distribution<int> gap(0, 2), length(1, 5), value(0, 255);
    uint32_t address = 0x100;
    for (int i = 0; i < count; ++i) {
        address += uint32_t(gap(random) == 0 ? 4 : 0);
        Bytes data(size_t(length(random)));
        for (uint8_t& b : data) b = uint8_t(value(random));
        pieces.add(address, data.data(), uint32_t(data.size()));
        address += uint32_t(data.size());
    }
    return pieces;
}

TEST(RecordAssembly, MatchesTheLiteralChainRule) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        const int count = 1 + round % 60;
        RecordPieces pieces =
            round % 4 == 3 ? ascendingPieces(random, count) : randomPieces(random, count);
        const std::vector<Block> expected = literalAssembly(pieces);
        CodeImage image;
        ReadError error;
        ASSERT_EQ(assembleBlocks(pieces, image, &error), 0);
        ASSERT_EQ(blocksOf(image), expected) << "round " << round;
        for (size_t i = 1; i < image.blocks.size(); ++i)
            EXPECT_LE(image.blocks[i - 1].start, image.blocks[i].start);
    }
}

TEST(RecordAssembly, NoPiecesGiveAnEmptyImage) {
    CodeImage image;
    image.blocks.push_back({0, {1}});
    RecordPieces none;
    EXPECT_EQ(assembleBlocks(none, image, nullptr), 0);
    EXPECT_TRUE(image.blocks.empty());
    EXPECT_EQ(image.total, 0u);
}

}  // namespace
}  // namespace bx::codedata::test
