// The readers' intermediate form: the data records of one file, kept in
// file order as runs of records that follow each other in memory, and their
// assembly into blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codedata/code_image.h"
#include "codedata/read_error.h"

namespace bx::codedata {

class RecordPieces {
  public:
    // Keeps a record's bytes. Records with no data bytes are not kept: they
    // would only make empty blocks. Throws std::bad_alloc.
    void add(uint32_t address, const uint8_t* bytes, uint32_t length);

    // The run of records as stored: consecutive records in file order that
    // either each start where the one before ends (forward) or each end
    // where the one before starts, all of one length (backward, as in a
    // file written from the top down). Their bytes lie back to back in one
    // chunk, in file order.
    struct Run {
        uint32_t address = 0;  // lowest address of the run
        uint32_t length = 0;   // bytes in the run
        uint32_t step = 0;     // backward: the length of each record; forward: 0
        uint32_t records = 0;
        uint32_t chunk = 0;
        uint32_t offset = 0;  // of the run's first byte in its chunk
    };
    const std::vector<Run>& runs() const { return runs_; }
    const uint8_t* chunkData(uint32_t chunk) const { return chunks_[chunk].get(); }

    // Frees every chunk and run.
    void clear();

    // Releases a chunk once its bytes have been copied.
    void releaseChunk(uint32_t chunk) { chunks_[chunk].reset(); }

  private:
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    uint32_t used_ = 0;  // bytes used of the last chunk
    std::vector<Run> runs_;
};

// Bytes of one storage chunk; a record (at most 255 bytes) never spans two.
inline constexpr uint32_t kRecordChunkBytes = 64 * 1024;

// Replaces the image's blocks with the records' data: every address any
// record writes holds the byte of the last record in file order that writes
// it, and each run of consecutive addresses becomes one block, in ascending
// order. Records that overlap with different bytes set error->overlap and
// error->overlapAddress (the lowest address where a later record changed a
// byte). The chunks are released as they are copied, so that the records
// and the image are not held whole at once. Returns 0, or -1 with the image
// cleared (ReadBlockTooLarge for a block over kMaxBlockBytes, or
// ReadOutOfMemory, in *error).
int assembleBlocks(RecordPieces& input, CodeImage& image, ReadError* error);

}  // namespace bx::codedata
