#include "codedata/record_pieces.h"

#include <algorithm>
#include <new>

namespace bx::codedata {

void RecordPieces::reserveFor(size_t textBytes) {
    // The shortest record with data is 13 characters and carries one byte
    // per two of them.
    pieces.reserve(textBytes / 13 + 1);
    data.reserve(textBytes / 2 + 1);
}

void RecordPieces::add(uint32_t address, const uint8_t* bytes, uint32_t length) {
    if (length == 0) return;
    pieces.push_back({address, static_cast<uint32_t>(data.size()), length});
    data.insert(data.end(), bytes, bytes + length);
}

namespace {

// Pieces sharing one start address, in file order; `next` is the first
// unused one. Pieces of a group are always taken front first.
struct Group {
    uint32_t address;
    uint32_t next;  // index into the sorted order
    uint32_t end;   // one past the group's last index
};

int fail(CodeImage& image, ReadError* error, int status) {
    clearImage(image);
    if (error) *error = ReadError{status, 0, 0, 0};
    return -1;
}

// Pieces in file order that each start at or after the end of the one
// before: the usual file. Then the chains are exactly the runs of pieces
// that each start where the one before ends, and their data lies back to
// back in `data` already.
bool ascendingWithoutOverlap(const std::vector<RecordPiece>& pieces) {
    for (size_t i = 1; i < pieces.size(); ++i)
        if (pieces[i].address < uint64_t(pieces[i - 1].address) + pieces[i - 1].length)
            return false;
    return true;
}

int assembleAscending(RecordPieces& input, CodeImage& image, ReadError* error) {
    const std::vector<RecordPiece>& pieces = input.pieces;
    size_t i = 0;
    while (i < pieces.size()) {
        size_t j = i + 1;
        uint64_t end = uint64_t(pieces[i].address) + pieces[i].length;
        while (j < pieces.size() && pieces[j].address == end) end += pieces[j++].length;
        const uint64_t length = end - pieces[i].address;
        if (length > kMaxBlockBytes) return fail(image, error, ReadBlockTooLarge);
        if (i == 0 && j == pieces.size()) {
            // One chain of every piece: its data is the whole of `data`.
            image.blocks.push_back({pieces[0].address, std::move(input.data)});
            break;
        }
        const uint8_t* first = input.data.data() + pieces[i].offset;
        image.blocks.push_back({pieces[i].address, std::vector<uint8_t>(first, first + length)});
        i = j;
    }
    return 0;
}

int assemble(RecordPieces& input, CodeImage& image, ReadError* error) {
    const std::vector<RecordPiece>& pieces = input.pieces;
    if (ascendingWithoutOverlap(pieces)) return assembleAscending(input, image, error);

    const uint32_t count = static_cast<uint32_t>(pieces.size());

    // File order within one address is kept by the index tie-break.
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i) order[i] = i;
    auto byAddress = [&](uint32_t a, uint32_t b) {
        if (pieces[a].address != pieces[b].address) return pieces[a].address < pieces[b].address;
        return a < b;
    };
    std::sort(order.begin(), order.end(), byAddress);

    std::vector<Group> groups;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t address = pieces[order[i]].address;
        if (groups.empty() || groups.back().address != address)
            groups.push_back({address, i, i + 1});
        else
            groups.back().end = i + 1;
    }

    auto findGroup = [&](uint64_t address, size_t hint) -> Group* {
        if (address > 0xFFFFFFFFu) return nullptr;
        if (hint < groups.size() && groups[hint].address == address) return &groups[hint];
        auto it = std::lower_bound(
            groups.begin(), groups.end(), address,
            [](const Group& g, uint64_t value) { return uint64_t(g.address) < value; });
        if (it == groups.end() || it->address != address) return nullptr;
        return &*it;
    };

    std::vector<uint32_t> chain;
    size_t opener = 0;  // lowest group that may still hold unused pieces
    for (;;) {
        while (opener < groups.size() && groups[opener].next == groups[opener].end) ++opener;
        if (opener == groups.size()) break;

        chain.clear();
        Group* group = &groups[opener];
        uint64_t length = 0;
        uint64_t chainEnd = 0;
        while (group) {
            const RecordPiece& piece = pieces[order[group->next++]];
            chain.push_back(static_cast<uint32_t>(&piece - pieces.data()));
            length += piece.length;
            if (length > kMaxBlockBytes) return fail(image, error, ReadBlockTooLarge);
            chainEnd = uint64_t(piece.address) + piece.length;
            const size_t following = static_cast<size_t>(group - groups.data()) + 1;
            group = findGroup(chainEnd, following);
            if (group && group->next == group->end) group = nullptr;
        }

        DataBlock block;
        block.start = pieces[chain.front()].address;
        block.bytes.resize(static_cast<size_t>(length));
        uint8_t* out = block.bytes.data();
        for (uint32_t index : chain) {
            const RecordPiece& piece = pieces[index];
            std::copy_n(input.data.data() + piece.offset, piece.length, out);
            out += piece.length;
        }
        image.blocks.push_back(std::move(block));
    }
    return 0;
}

}  // namespace

int assembleBlocks(RecordPieces& input, CodeImage& image, ReadError* error) {
    image.blocks.clear();
    try {
        if (assemble(input, image, error) != 0) return -1;
    } catch (const std::bad_alloc&) {
        return fail(image, error, ReadOutOfMemory);
    }
    updateTotal(image);
    return 0;
}

}  // namespace bx::codedata
