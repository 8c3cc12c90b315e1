// The chip database in memory: records in list order, linked through their
// next/prev fields (kept in step by every operation here). Records never
// move in memory, so a pointer to one stays valid while the list holds it.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "chipdb/chip_record.h"
#include "chipdb/family_table.h"

namespace bx::chipdb {

// How the database file was encoded; saving writes it the same way. A file
// of plain ASCII counts as GBK, the format's own encoding.
enum class FileEncoding : uint8_t { Gbk, Utf8 };

class ChipList {
  public:
    ChipList() = default;
    ChipList(ChipList&&) = default;
    ChipList& operator=(ChipList&&) = default;

    ChipRecord* head() const { return records_.empty() ? nullptr : records_.front().get(); }
    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    ChipRecord* at(size_t i) const { return records_[i].get(); }

    // Links the record at the tail; duplicates are allowed (loading keeps them).
    void append(std::unique_ptr<ChipRecord> record);
    // Takes every record out; the list is empty afterwards.
    std::vector<std::unique_ptr<ChipRecord>> release();
    // Replaces the order (same records, relinked).
    void reorder(std::vector<std::unique_ptr<ChipRecord>> records);

    FileEncoding encoding = FileEncoding::Gbk;

  private:
    void relink();
    std::vector<std::unique_ptr<ChipRecord>> records_;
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
