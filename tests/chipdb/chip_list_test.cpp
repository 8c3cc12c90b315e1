/*
 * Tests ChipList, a doubly linked list of ChipRecord, and the functions that work on it.
 * sortChipList orders records by a FamilyTable, findChipByModel and findChipByStoredName look
 * records up, and appendUniqueChip adds a record only when its model is new. Records are built
 * through makeChipRecord by `chip`. `models` walks the list from head to tail, checking every prev
 * link and the size on the way, so a sort that leaves a broken link fails whichever test calls it.
 */
#include "chipdb/chip_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace bx::chipdb {
namespace {

// The subseries name is set only when typeId differs from seriesId, since makeChipRecord refuses a
// type id of that kind without a subseries.
std::unique_ptr<ChipRecord> chip(const std::string& model, uint16_t seriesId, uint16_t typeId,
                                 const std::string& note = "") {
    ChipFields f;
    f.seriesName = "S" + std::to_string(seriesId);
    if (typeId != seriesId) f.subseriesName = "T" + std::to_string(typeId);
    f.modelName = model;
    f.note = note;
    f.seriesId = seriesId;
    f.typeId = typeId;
    std::string reason;
    auto r = makeChipRecord(f, &reason);
    EXPECT_TRUE(r) << reason;
    return r;
}

std::vector<std::string> models(const ChipList& list) {
    std::vector<std::string> out;
    const ChipRecord* prev = nullptr;
    for (const ChipRecord* r = list.head(); r; r = r->next) {
        EXPECT_EQ(r->prev, prev);
        prev = r;
        out.push_back(r->modelName);
    }
    EXPECT_EQ(out.size(), list.size());
    return out;
}

// Gives one entry per type id, in the order given; that order is the order sortChipList puts the
// groups in.
FamilyTable table(std::initializer_list<uint16_t> typeIds) {
    FamilyTable t;
    for (uint16_t id : typeIds) t.entries.push_back({"P.dll", id, "", "S", "", 0});
    return t;
}

// The fixed seed 5 makes the 20 shuffles repeat from run to run. Every shuffle must produce the
// same order, so the result cannot depend on the order of input.
TEST(SortChipList, ShuffledListsSortTheSameWay) {
    struct Case {
        const char* model;
        uint16_t seriesId, typeId;
    };
    const Case cases[] = {
        {"R5F100LE", 64, 67},      {"R5F100GE", 64, 67},    {"R5F10269", 64, 65},
        {"R5F1006A", 64, 65},      {"R5F104LE", 64, 68},    {"R5F104GE", 64, 68},
        {"UPD78F0547", 32, 32},    {"UPD78F0500", 32, 32},  {"UPD78F9234", 96, 96},
        {"MC9S12XS128", 192, 192}, {"MC9S12C32", 192, 192}, {"R5F21134", 256, 257},
    };
    // Table order first; 68 is in no entry and joins its series; 192 has no
    // entry and no subseries; 257 has neither entry nor series neighbours.
    const std::vector<std::string> expected = {
        "R5F100GE",   "R5F100LE",   "R5F1006A",   "R5F10269",  "R5F104GE",    "R5F104LE",
        "UPD78F0500", "UPD78F0547", "UPD78F9234", "MC9S12C32", "MC9S12XS128", "R5F21134"};
    // Entries come in the order 67, 65, 32, 96, and each group is sorted by name inside. Type 68
    // has no entry, so it follows the entries of its series 64 and comes before 32.
    const FamilyTable t = table({67, 65, 32, 96});
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        std::vector<Case> order(std::begin(cases), std::end(cases));
        std::shuffle(order.begin(), order.end(), random);
        ChipList list;
        for (const Case& s : order) list.append(chip(s.model, s.seriesId, s.typeId));
        sortChipList(list, t);
        EXPECT_EQ(models(list), expected) << "round " << round;
    }
}

// Type 67 is in the table, so G comes first. The other series follow in the order they first
// appear: 192 (from B), then 160, then 64 for K, which is a group of its own apart from G. Within
// 192 a byte above 0x7F compares as negative, so it comes before "A". The two Bs keep the order
// they were appended in, as their notes show.
TEST(SortChipList, RemainingSeriesInOrderOfFirstAppearanceEqualNamesStable) {
    ChipList list;
    list.append(chip("B", 192, 192, "first"));
    list.append(chip("Z", 160, 160));
    list.append(chip("A", 192, 192));
    list.append(chip("B", 192, 192, "second"));
    list.append(chip("\xC3\xA9", 192, 192));  // a byte above 0x7F sorts first (signed bytes)
    list.append(chip("Y", 160, 160));
    list.append(chip("K", 64, 64));  // series 64 without subseries: its own group
    list.append(chip("G", 64, 67));
    sortChipList(list, table({67}));
    EXPECT_EQ(models(list),
              (std::vector<std::string>{"G", "\xC3\xA9", "A", "B", "B", "Y", "Z", "K"}));
    EXPECT_STREQ(list.at(3)->note, "first");
    EXPECT_STREQ(list.at(4)->note, "second");
}

// With no entries, the groups follow the order in which each series first appears: series 64 (B,
// C) and then series 32 (A).
TEST(SortChipList, EmptyTableAndEmptyList) {
    ChipList empty;
    sortChipList(empty, table({}));
    EXPECT_EQ(empty.head(), nullptr);

    ChipList list;
    list.append(chip("B", 64, 65));
    list.append(chip("A", 32, 33));
    list.append(chip("C", 64, 66));
    sortChipList(list, table({}));
    EXPECT_EQ(models(list), (std::vector<std::string>{"B", "C", "A"}));
}

// The lookup is exact and case-sensitive, matches no prefix, and returns the first of two records
// with the same model. appendUniqueChip returns 0 and adds nothing when the model is already
// present. It returns 1 when it appends at the tail, and the existing nodes stay where they are.
TEST(ChipList, LookupAndUniqueAppend) {
    ChipList list;
    list.append(chip("UPD78F0500", 32, 32, "one"));
    list.append(chip("UPD78F0500", 32, 32, "two"));  // loading keeps duplicates
    ChipRecord* first = list.head();
    EXPECT_EQ(findChipByModel(list, "UPD78F0500"), first);
    EXPECT_EQ(findChipByModel(list, "upd78f0500"), nullptr);
    EXPECT_EQ(findChipByModel(list, "UPD78F050"), nullptr);

    EXPECT_EQ(appendUniqueChip(list, chip("UPD78F0500", 32, 32)), 0);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(appendUniqueChip(list, chip("UPD78F0501", 32, 32)), 1);
    EXPECT_EQ(models(list).back(), "UPD78F0501");
    EXPECT_EQ(list.head(), first);  // records do not move
}

// At most 15 bytes are kept, and no multi-byte character is split. Fourteen letters plus a
// three-byte character would make 17 bytes, and cutting at 15 would fall inside that character, so
// 14 bytes remain.
TEST(ChipList, StoredNamesOfLongModels) {
    EXPECT_EQ(storedModelName("R5F100LEAFB"), "R5F100LEAFB");
    EXPECT_EQ(storedModelName("MC9S12XEP100MAL"), "MC9S12XEP100MAL");   // 15 fit
    EXPECT_EQ(storedModelName("MC9S12XEP100MALV"), "MC9S12XEP100MAL");  // 16 do not
    EXPECT_EQ(storedModelName("ABCDEFGHIJKLMN\xE8\x8A\xAF"),
              "ABCDEFGHIJKLMN");  // no split character

    // When a record's model equals the stored name exactly, that record wins even though others
    // cut down to the same text. Without an exact match, the first such record in list order wins.
    // release() empties the list, and a name shorter than 15 bytes never matches a longer model.
    ChipList list;
    list.append(chip("MC9S12XEP100MAL", 192, 192));  // exactly the stored text
    list.append(chip("MC9S12XEP100MALV", 192, 192));
    list.append(chip("MC9S12XEP100MALX", 192, 192));
    list.append(chip("SHORT", 192, 192));
    EXPECT_EQ(findChipByStoredName(list, "MC9S12XEP100MAL"), list.at(0));  // exact wins
    list.release();
    list.append(chip("MC9S12XEP100MALV", 192, 192));
    list.append(chip("MC9S12XEP100MALX", 192, 192));
    list.append(chip("SHORT", 192, 192));
    EXPECT_EQ(findChipByStoredName(list, "MC9S12XEP100MAL"), list.at(0));  // first in list order
    EXPECT_EQ(findChipByStoredName(list, "SHOR"), nullptr);  // short names were never cut
    EXPECT_EQ(findChipByStoredName(list, ""), nullptr);
}

}  // namespace
}  // namespace bx::chipdb
