// The chip database in memory: records in list order, linked through their
// next/prev fields (kept in step by every operation here). Records never
// move in memory, so a pointer to one stays valid while the list holds it.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "chipdb/chip_file.h"
#include "chipdb/chip_record.h"
#include "chipdb/family_table.h"

namespace bx::chipdb {

// The file a list was loaded from: its bytes and their layout, kept so that
// a rewrite puts back byte for byte everything the operator did not change.
struct ChipFileText {
    std::string bytes;
    std::vector<ChipFilePiece> pieces;
    std::vector<bool> loaded;  // per piece: a record that became a ChipRecord
    std::string_view piece(size_t i) const {
        return std::string_view(bytes).substr(pieces[i].offset, pieces[i].length);
    }
};

// A record's place in the file it was loaded from.
constexpr int32_t kNewChipRecord = -1;

class ChipList {
  public:
    ChipList() = default;
    ChipList(ChipList&&) = default;
    ChipList& operator=(ChipList&&) = default;

    ChipRecord* head() const { return records_.empty() ? nullptr : records_.front().get(); }
    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    ChipRecord* at(size_t i) const { return records_[i].get(); }

    // Links the record at the tail (only the tail's links change);
    // duplicates are allowed (loading keeps them). `origin` is the index of
    // the record's piece in `source` when it was loaded from it.
    void append(std::unique_ptr<ChipRecord> record, int32_t origin = kNewChipRecord);
    // Takes every record out; the list is empty afterwards. The records
    // leave their origin behind: elsewhere they are new records.
    std::vector<std::unique_ptr<ChipRecord>> release();
    // Puts the records in the order order[0], order[1], ... (a permutation of
    // 0..size()-1, as indices into the current order) and relinks them.
    void permute(const std::vector<size_t>& order);
    // The piece of `source` record i was loaded from, or kNewChipRecord.
    int32_t origin(size_t i) const { return origins_[i]; }

    // The encoding most of the file has; new records are written in it.
    FileEncoding encoding = FileEncoding::Gbk;
    // The file the list was loaded from (null: none).
    std::shared_ptr<const ChipFileText> source;

  private:
    std::vector<std::unique_ptr<ChipRecord>> records_;
    std::vector<int32_t> origins_;  // parallel to records_
};

// First record whose model name equals `modelName` byte for byte, or null.
ChipRecord* findChipByModel(const ChipList& list, std::string_view modelName);

// The model name as the parameter block stores it: the whole name when it
// is at most 15 bytes, otherwise its first 15 bytes cut back to a whole
// UTF-8 character.
std::string_view storedModelName(std::string_view modelName);

// Finds the model named in a saved parameter block: the exact name first;
// failing that, the first record (list order) whose cut name equals it and
// whose full name was too long for the block.
ChipRecord* findChipByStoredName(const ChipList& list, std::string_view storedName);

// 0 when a record with the same model name exists (the record is dropped and
// nothing changes); otherwise links it at the tail and returns 1.
int appendUniqueChip(ChipList& list, std::unique_ptr<ChipRecord> record);

// Relinks the records in family-table order: for each table entry the
// records of its type id, sorted by model name; then the remaining records
// without a subseries, series by series in order of first appearance; then
// records whose type id no entry names, each type id group placed behind the
// last record of its series (or at the end). Every record is kept.
void sortChipList(ChipList& list, const FamilyTable& table);

}  // namespace bx::chipdb
