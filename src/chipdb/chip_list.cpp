/*
 * Holds the records and their origins in two parallel vectors and rewrites each record's prev/next
 * links whenever the order changes, while lookups walk those links from the head. sortChipList
 * builds an order of indices by pulling groups out of a vector of remaining indices, then hands it
 * to permute, which moves records and origins together and relinks them all. release hands the
 * records out and leaves both vectors empty.
 */
#include "chipdb/chip_list.h"

#include <algorithm>
#include <cstring>

namespace bx::chipdb {

namespace {

// Byte-wise comparison with bytes taken as signed 8-bit values.
bool nameLess(const char* x, const char* y) {
    // Stops at the first differing byte, or at x's terminator when y matches that far.
    for (; *x && *x == *y; ++x, ++y) {
    }
    // Signed bytes put non-ASCII after nothing: "AB\xC4" against "AB" compares -60 < 0, so the
    // longer name sorts first.
    return static_cast<signed char>(*x) < static_cast<signed char>(*y);
}

// Moves the indices of the records matching `pred` from `from` to the end of
// `to`, sorted by model name (equal names keep their order).
template <class Pred>
void takeSortedGroup(const ChipList& list, std::vector<size_t>& from, std::vector<size_t>& to,
                     Pred pred) {
    // Non-matching indices stay in front in their old order; the matching ones end up from split
    // to the end, also in order.
    const auto split = std::stable_partition(from.begin(), from.end(),
                                             [&](size_t i) { return !pred(*list.at(i)); });
    // Only the newly added group is sorted, so the groups taken earlier keep their place.
    const size_t first = to.size();
    to.insert(to.end(), split, from.end());
    from.erase(split, from.end());
    std::stable_sort(
        to.begin() + static_cast<std::ptrdiff_t>(first), to.end(),
        [&](size_t a, size_t b) { return nameLess(list.at(a)->modelName, list.at(b)->modelName); });
}

}  // namespace

void ChipList::append(std::unique_ptr<ChipRecord> record, int32_t origin) {
    if (!record) return;
    ChipRecord* tail = records_.empty() ? nullptr : records_.back().get();
    record->prev = tail;
    record->next = nullptr;
    if (tail) tail->next = record.get();
    records_.push_back(std::move(record));
    origins_.push_back(origin);
}

std::vector<std::unique_ptr<ChipRecord>> ChipList::release() {
    // The moved-from vector is cleared so the list is surely empty.
    std::vector<std::unique_ptr<ChipRecord>> out = std::move(records_);
    records_.clear();
    origins_.clear();
    // Links are cleared so the released records point neither at each other nor into the list.
    for (auto& r : out) r->next = r->prev = nullptr;
    return out;
}

void ChipList::permute(const std::vector<size_t>& order) {
    std::vector<std::unique_ptr<ChipRecord>> records;
    std::vector<int32_t> origins;
    records.reserve(order.size());
    origins.reserve(order.size());
    for (size_t i : order) {
        records.push_back(std::move(records_[i]));
        origins.push_back(origins_[i]);
    }
    records_ = std::move(records);
    origins_ = std::move(origins);
    // Every link is rebuilt from the new positions, the first record's prev and the last one's
    // next being null.
    for (size_t i = 0; i < records_.size(); ++i) {
        records_[i]->prev = i ? records_[i - 1].get() : nullptr;
        records_[i]->next = i + 1 < records_.size() ? records_[i + 1].get() : nullptr;
    }
}

ChipRecord* findChipByModel(const ChipList& list, std::string_view modelName) {
    for (ChipRecord* r = list.head(); r; r = r->next)
        if (modelName == r->modelName) return r;
    return nullptr;
}

std::string_view storedModelName(std::string_view name) {
    constexpr size_t kMax = 15;
    if (name.size() <= kMax) return name;
    size_t cut = kMax;
    // Step back over continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

ChipRecord* findChipByStoredName(const ChipList& list, std::string_view storedName) {
    if (ChipRecord* exact = findChipByModel(list, storedName)) return exact;
    // An empty name stops here, so it cannot match a long name whose cut came out empty.
    if (storedName.empty()) return nullptr;
    for (ChipRecord* r = list.head(); r; r = r->next) {
        const std::string_view name = r->modelName;
        // Only names over 15 bytes could have been cut when stored.
        if (name.size() > 15 && storedModelName(name) == storedName) return r;
    }
    return nullptr;
}

int appendUniqueChip(ChipList& list, std::unique_ptr<ChipRecord> record) {
    if (!record || findChipByModel(list, record->modelName)) return 0;
    list.append(std::move(record));
    return 1;
}

void sortChipList(ChipList& list, const FamilyTable& table) {
    std::vector<size_t> rest(list.size());
    for (size_t i = 0; i < rest.size(); ++i) rest[i] = i;
    std::vector<size_t> sorted;
    sorted.reserve(rest.size());
    for (const FamilyEntry& e : table.entries)
        takeSortedGroup(list, rest, sorted,
                        [&](const ChipRecord& r) { return r.typeId == e.typeId; });
    // Records without a subseries, one series at a time.
    for (;;) {
        auto it = std::find_if(rest.begin(), rest.end(), [&](size_t i) {
            // A record whose type id equals its series id has no subseries; its whole series group
            // is pulled out next.
            return list.at(i)->typeId == list.at(i)->seriesId;
        });
        if (it == rest.end()) break;
        const uint16_t id = list.at(*it)->seriesId;
        takeSortedGroup(list, rest, sorted, [id](const ChipRecord& r) { return r.typeId == id; });
    }
    // Subseries no table entry names: behind the last record of their series.
    while (!rest.empty()) {
        const uint16_t typeId = list.at(rest.front())->typeId;
        const uint16_t seriesId = list.at(rest.front())->seriesId;
        std::vector<size_t> group;
        takeSortedGroup(list, rest, group,
                        [typeId](const ChipRecord& r) { return r.typeId == typeId; });
        auto last = std::find_if(sorted.rbegin(), sorted.rend(),
                                 [&](size_t i) { return list.at(i)->seriesId == seriesId; });
        // last.base() points just past the last record of the same series, so the group goes right
        // behind it; with no such record it goes at the end.
        const auto at = last == sorted.rend() ? sorted.end() : last.base();
        sorted.insert(at, group.begin(), group.end());
    }
    list.permute(sorted);
}

}  // namespace bx::chipdb
