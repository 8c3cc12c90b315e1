/*
 * Stores data records compactly as they are read, then merges them into address-ordered blocks.
 * add appends each record's bytes to 64 KiB chunks. It either extends the last Run, when the
 * record continues it forward or backward within the same chunk, or starts a new Run.
 * assembleBlocks sorts the runs by address and groups touching or overlapping runs into spans.
 * Without overlap it copies them in address order and frees each chunk once it is empty. With
 * overlap it writes them in file order and keeps a bitmap of written bytes to find the lowest
 * changed address.
 */
#include "codedata/record_pieces.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace bx::codedata {

void RecordPieces::add(uint32_t address, const uint8_t* bytes, uint32_t length) {
    if (length == 0) return;
    // room means that a chunk exists and the record fits after used_. Because a record never spans
    // two chunks, a record that does not fit opens a new chunk even if the old one has space left.
    const bool room = !chunks_.empty() && used_ + length <= kRecordChunkBytes;
    if (room && !runs_.empty()) {
        Run& run = runs_.back();
        // The run's bytes end where the chunk's used part ends: it is the
        // chunk's last run.
        const bool last = run.chunk + 1 == chunks_.size() && run.offset + run.length == used_;
        // Forward: a run with step 0 ends exactly at this address, e.g. a run at 0x1000 with 16
        // bytes followed by a record at 0x1010.
        const bool forward = run.step == 0 && uint64_t(run.address) + run.length == address;
        // Backward: the record ends where the run starts and is as long as the run's records. A
        // run of one record may turn backward here, e.g. a run at 0x1010 with 16 bytes followed by
        // a 16-byte record at 0x1000 gives step 16 and address 0x1000.
        const bool backward = (run.step == length || (run.records == 1 && run.length == length)) &&
                              uint64_t(address) + length == run.address;
        if (last && (forward || backward)) {
            if (backward) {
                // The new record now holds the lowest addresses, so the run's address moves down,
                // while its bytes still go after the earlier ones in the chunk.
                run.step = length;
                run.address = address;
            }
            run.length += length;
            ++run.records;
            std::memcpy(chunks_.back().get() + used_, bytes, length);
            used_ += length;
            return;
        }
    }
    if (!room) {
        // The bytes are left uninitialized; runs only ever refer to bytes below used_, which have
        // been written.
        chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kRecordChunkBytes));
        used_ = 0;
    }
    // Every run begins as forward (step 0) with one record; offset is where its bytes start in the
    // newest chunk.
    runs_.push_back({address, length, 0, 1, uint32_t(chunks_.size() - 1), used_});
    std::memcpy(chunks_.back().get() + used_, bytes, length);
    used_ += length;
}

void RecordPieces::clear() {
    // Swapping with empty vectors releases their capacity as well as their elements.
    std::vector<std::unique_ptr<uint8_t[]>>().swap(chunks_);
    std::vector<Run>().swap(runs_);
    used_ = 0;
}

namespace {

using Run = RecordPieces::Run;

int fail(CodeImage& image, ReadError* error, int status) {
    clearImage(image);
    // Only status is set; line, the checksum fields and the overlap fields return to their
    // defaults.
    if (error) *error = ReadError{status, 0, 0, 0};
    return -1;
}

// Calls put(address, bytes, length) for each record of the run, in file order.
template <class Put>
void forEachRecord(const RecordPieces& input, const Run& run, Put&& put) {
    const uint8_t* data = input.chunkData(run.chunk) + run.offset;
    if (run.step == 0) {
        put(run.address, data, run.length);
        return;
    }
    // A backward run stores the records in file order, and record k covers top-(k+1)*step up to
    // top. E.g. address 0x1000, length 48 and step 16 put record 0 at 0x1020, record 1 at 0x1010
    // and record 2 at 0x1000.
    const uint64_t top = uint64_t(run.address) + run.length;
    for (uint32_t k = 0; k < run.records; ++k)
        put(uint32_t(top - uint64_t(k + 1) * run.step), data + uint64_t(k) * run.step, run.step);
}

// Appends the run's bytes to `out` in address order.
void appendInAddressOrder(const RecordPieces& input, const Run& run, std::vector<uint8_t>& out) {
    const uint8_t* data = input.chunkData(run.chunk) + run.offset;
    if (run.step == 0) {
        out.insert(out.end(), data, data + run.length);
        return;
    }
    // Walks the records from the last in file order to the first, which is lowest address to
    // highest.
    for (uint32_t k = run.records; k-- > 0;) {
        const uint8_t* record = data + uint64_t(k) * run.step;
        out.insert(out.end(), record, record + run.step);
    }
}

// A gap-free address interval [start, end) together with the slice [firstRun, endRun) of the
// address-sorted order that forms it. end is 64-bit because it can be 0x100000000.
struct Span {
    uint64_t start;
    uint64_t end;
    size_t firstRun;  // in address order
    size_t endRun;
};

int assemble(RecordPieces& input, CodeImage& image, ReadError* error) {
    const std::vector<Run>& runs = input.runs();
    if (runs.empty()) return 0;

    std::vector<uint32_t> order(runs.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // stable_sort keeps runs with equal start addresses in file order.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return runs[a].address < runs[b].address; });

    // Blocks: runs of addresses covered without a gap.
    std::vector<Span> spans;
    bool overlapping = false;
    for (size_t i = 0; i < order.size(); ++i) {
        const Run& run = runs[order[i]];
        const uint64_t end = uint64_t(run.address) + run.length;
        // A run starting exactly at the span's end touches the span without overlapping it: it
        // joins the same block but does not set overlapping.
        if (!spans.empty() && run.address <= spans.back().end) {
            overlapping = overlapping || run.address < spans.back().end;
            spans.back().end = std::max(spans.back().end, end);
            spans.back().endRun = i + 1;
        } else {
            spans.push_back({run.address, end, i, i + 1});
        }
    }
    for (const Span& span : spans)
        if (span.end - span.start > kMaxBlockBytes) return fail(image, error, ReadBlockTooLarge);

    image.blocks.resize(spans.size());
    if (!overlapping) {
        // Each address is written once: copy in address order, releasing
        // every chunk as soon as its last run is copied.
        std::vector<uint32_t> pending(runs.empty() ? 0 : runs.back().chunk + 1, 0);
        for (const Run& run : runs) ++pending[run.chunk];
        for (size_t s = 0; s < spans.size(); ++s) {
            DataBlock& block = image.blocks[s];
            block.start = uint32_t(spans[s].start);
            block.bytes.reserve(size_t(spans[s].end - spans[s].start));
            for (size_t i = spans[s].firstRun; i < spans[s].endRun; ++i) {
                const Run& run = runs[order[i]];
                appendInAddressOrder(input, run, block.bytes);
                // Runs are copied in address order, not chunk order, so a chunk is freed only
                // after its last run is copied, whichever span that run lies in.
                if (--pending[run.chunk] == 0) input.releaseChunk(run.chunk);
            }
        }
        input.clear();
        return 0;
    }

    // Overlapping records: write them in file order so that the later one
    // wins, marking which bytes are written to find changed ones.
    std::vector<std::vector<uint8_t>> written(spans.size());
    for (size_t s = 0; s < spans.size(); ++s) {
        image.blocks[s].start = uint32_t(spans[s].start);
        // resize zero-fills, but spans are unions of runs with no gaps, so every byte is written
        // below.
        image.blocks[s].bytes.resize(size_t(spans[s].end - spans[s].start));
        // One mark bit per byte, rounded up, e.g. a 10-byte span needs 2 mark bytes.
        written[s].assign(size_t((spans[s].end - spans[s].start + 7) / 8), 0);
    }
    uint64_t lowestChange = UINT64_MAX;
    // Runs are taken in file order, and forEachRecord takes the records within a run in file
    // order, so the later record of any pair writes last.
    for (const Run& run : runs) {
        auto span =
            std::upper_bound(spans.begin(), spans.end(), uint64_t(run.address),
                             [](uint64_t address, const Span& sp) { return address < sp.start; });
        // upper_bound finds the first span that starts after the run's address. The span before it
        // holds the run, because spans are disjoint, ascending and each run lies within one.
        const size_t s = size_t(span - spans.begin()) - 1;  // the span holding the run
        uint8_t* out = image.blocks[s].bytes.data();
        uint8_t* marks = written[s].data();
        forEachRecord(input, run, [&](uint32_t address, const uint8_t* bytes, uint32_t length) {
            const uint64_t at = address - spans[s].start;
            for (uint32_t k = 0; k < length; ++k) {
                const uint64_t i = at + k;
                const uint8_t bit = uint8_t(1u << (i & 7));
                // A byte that is already marked and now gets a different value counts as a change;
                // rewriting the same value does not.
                if ((marks[i >> 3] & bit) && out[i] != bytes[k])
                    lowestChange = std::min<uint64_t>(lowestChange, address + uint64_t(k));
                marks[i >> 3] |= bit;
                out[i] = bytes[k];
            }
        });
    }
    input.clear();
    // Reported only when some byte actually changed, and only the lowest such address.
    if (error && lowestChange != UINT64_MAX) {
        error->overlap = true;
        error->overlapAddress = uint32_t(lowestChange);
    }
    return 0;
}

}  // namespace

int assembleBlocks(RecordPieces& input, CodeImage& image, ReadError* error) {
    image.blocks.clear();
    try {
        if (assemble(input, image, error) != 0) return -1;
    } catch (const std::bad_alloc&) {
        // The chunks are freed before the image is cleared and the error is set.
        input.clear();
        return fail(image, error, ReadOutOfMemory);
    }
    // The total is recomputed only on success; the failure paths clear the image instead.
    updateTotal(image);
    return 0;
}

}  // namespace bx::codedata
