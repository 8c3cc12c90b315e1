// The readers' intermediate form: one piece per data record, in file order,
// and the assembly of pieces into blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "codedata/code_image.h"
#include "codedata/read_error.h"

namespace bx::codedata {

struct RecordPiece {
    uint32_t address = 0;
    uint32_t offset = 0;  // first data byte in RecordPieces::data
    uint32_t length = 0;
};

struct RecordPieces {
    std::vector<RecordPiece> pieces;  // file order
    std::vector<uint8_t> data;        // all pieces' bytes, back to back

    // Room for every record a text of this size can hold, so that reading
    // never moves what was read (untouched room costs no memory).
    void reserveFor(size_t textBytes);
    // Records with no data bytes are not kept: they would only make empty blocks.
    void add(uint32_t address, const uint8_t* bytes, uint32_t length);
};

// Replaces the image's blocks with the chains of pieces:
//  - the unused piece with the lowest address (earliest in the file among
//    equal addresses) opens a chain;
//  - the earliest unused piece in file order starting where the chain ends
//    is appended, until none does;
//  - each chain becomes one block; repeat while pieces are unused.
// Blocks come out in ascending start order. Overlapping pieces are not
// merged: each opens its own block. A chain never wraps past 0xFFFFFFFF.
// O(n log n) in the number of pieces. `input.data` may be moved into the
// image. Returns 0, or -1 with the image cleared (ReadBlockTooLarge or
// ReadOutOfMemory in *error).
int assembleBlocks(RecordPieces& input, CodeImage& image, ReadError* error);

}  // namespace bx::codedata
