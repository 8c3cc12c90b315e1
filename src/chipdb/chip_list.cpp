#include "chipdb/chip_list.h"

#include <algorithm>
#include <cstring>

namespace bx::chipdb {

namespace {

using Records = std::vector<std::unique_ptr<ChipRecord>>;

// Byte-wise comparison with bytes taken as signed 8-bit values.
bool nameLess(const std::unique_ptr<ChipRecord>& a, const std::unique_ptr<ChipRecord>& b) {
    const char* x = a->modelName;
    const char* y = b->modelName;
    for (; *x && *x == *y; ++x, ++y) {
    }
    return static_cast<signed char>(*x) < static_cast<signed char>(*y);
}

// Moves the records matching `pred` from `from` to the end of `to`, sorted by
// name (equal names keep their order).
template <class Pred>
void takeSortedGroup(Records& from, Records& to, Pred pred) {
    const auto split =
        std::stable_partition(from.begin(), from.end(), [&](const auto& r) { return !pred(*r); });
    const size_t first = to.size();
    to.insert(to.end(), std::make_move_iterator(split), std::make_move_iterator(from.end()));
    from.erase(split, from.end());
    std::stable_sort(to.begin() + static_cast<std::ptrdiff_t>(first), to.end(), nameLess);
}

}  // namespace

void ChipList::append(std::unique_ptr<ChipRecord> record) {
    if (!record) return;
    records_.push_back(std::move(record));
    relink();
}

std::vector<std::unique_ptr<ChipRecord>> ChipList::release() {
    Records out = std::move(records_);
    records_.clear();
    for (auto& r : out) r->next = r->prev = nullptr;
    return out;
}

void ChipList::reorder(std::vector<std::unique_ptr<ChipRecord>> records) {
    records_ = std::move(records);
    relink();
}

void ChipList::relink() {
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
    if (storedName.empty()) return nullptr;
    for (ChipRecord* r = list.head(); r; r = r->next) {
        const std::string_view name = r->modelName;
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
    Records rest = list.release();
    Records sorted;
    sorted.reserve(rest.size());
    for (const FamilyEntry& e : table.entries)
        takeSortedGroup(rest, sorted, [&](const ChipRecord& r) { return r.typeId == e.typeId; });
    // Records without a subseries, one series at a time.
    for (;;) {
        auto it = std::find_if(rest.begin(), rest.end(),
                               [](const auto& r) { return r->typeId == r->seriesId; });
        if (it == rest.end()) break;
        const uint16_t id = (*it)->seriesId;
        takeSortedGroup(rest, sorted, [id](const ChipRecord& r) { return r.typeId == id; });
    }
    // Subseries no table entry names: behind the last record of their series.
    while (!rest.empty()) {
        const uint16_t typeId = rest.front()->typeId;
        const uint16_t seriesId = rest.front()->seriesId;
        Records group;
        takeSortedGroup(rest, group, [typeId](const ChipRecord& r) { return r.typeId == typeId; });
        auto last = std::find_if(sorted.rbegin(), sorted.rend(),
                                 [seriesId](const auto& r) { return r->seriesId == seriesId; });
        const auto at = last == sorted.rend() ? sorted.end() : last.base();
        sorted.insert(at, std::make_move_iterator(group.begin()),
                      std::make_move_iterator(group.end()));
    }
    list.reorder(std::move(sorted));
}

}  // namespace bx::chipdb
