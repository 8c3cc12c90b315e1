// Listing programmers through Parlink: identities, device paths, keeping one
// node, and the devices that are left out.
#include <gtest/gtest.h>

#include <string>

#include "parlink_helpers.h"

namespace bx::usb::test {
namespace {

// Every test gets a fresh rig; problem() reads Parlink's last problem text into a zeroed 512-byte
// buffer, so an empty string means nothing was reported.
class ParlinkListing : public ::testing::Test {
  protected:
    std::unique_ptr<ProgrammerRig> rig = makeRig();

    std::string problem() {
        char text[512] = {};
        ParlinkLastProblem(text, sizeof text);
        return text;
    }
};

// Programmers appear in start order with the rig's kind, and a clean listing leaves the problem
// text empty.
TEST_F(ParlinkListing, ListsEveryProgrammerInOrderWithItsIdentity) {
    rig->start(programmers(3));
    Listed list;
    ASSERT_EQ(list.count, 3);
    auto nodes = list.nodes();
    ASSERT_EQ(nodes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nodes[size_t(i)]->kind, rig->kind());
        EXPECT_EQ(recordIdentity(nodes[size_t(i)]), rigIdentity(*rig, i)) << "programmer " << i;
    }
    EXPECT_EQ(problem(), "");
}

TEST_F(ParlinkListing, NoProgrammerGivesAnEmptyList) {
    // With no rig started, head is seeded with a non-null value to prove the call itself writes
    // nullptr.
    DevNode* head = reinterpret_cast<DevNode*>(1);
    EXPECT_EQ(GetOnlineDevList(&head), 0);
    EXPECT_EQ(head, nullptr);
}

// Index 2 equals the count, so it and -1 both give -9. An unknown or null guid gives -11
// regardless of index.
TEST_F(ParlinkListing, DevicePathsByIndexEndWithNoSuchIndex) {
    rig->start(programmers(2));
    char first[512] = {}, second[512] = {}, none[512] = {};
    const ParlinkGuid* guid = guidOfKind(rig->kind());
    EXPECT_EQ(BXOpenDevice(guid, first, 0), 0);
    EXPECT_EQ(BXOpenDevice(guid, second, 1), 0);
    EXPECT_NE(std::string(first), std::string(second));
    EXPECT_EQ(BXOpenDevice(guid, none, 2), -9);
    EXPECT_EQ(BXOpenDevice(guid, none, -1), -9);
    const ParlinkGuid unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(BXOpenDevice(&unknown, none, 0), -11);
    EXPECT_EQ(BXOpenDevice(nullptr, none, 0), -11);
}

// Taking node 1 detaches it (next is null) and closes nodes 0 and 2 in the simulator. The kept
// node stays open until FreeDevList.
TEST_F(ParlinkListing, KeepingOneNodeClosesTheOthers) {
    rig->start(programmers(3));
    Listed list;
    ASSERT_EQ(list.count, 3);
    DevNode* kept = list.take(1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(recordIdentity(kept), rigIdentity(*rig, 1));
    EXPECT_TRUE(eventually([&] { return !rig->connected(0) && !rig->connected(2); }));
    EXPECT_TRUE(rig->connected(1));
    EXPECT_EQ(kept->check(kept->record), 1);
    FreeDevList(kept);
    EXPECT_TRUE(eventually([&] { return !rig->connected(1); }));
}

// An out-of-range index returns null without consuming the list: both nodes stay open and
// checkable.
TEST_F(ParlinkListing, IndexNotBelowTheCountKeepsTheList) {
    rig->start(programmers(2));
    Listed list;
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(GetDevFromDevList(list.head, 2), nullptr);
    EXPECT_EQ(GetDevFromDevList(list.head, -1), nullptr);
    auto nodes = list.nodes();
    ASSERT_EQ(nodes.size(), 2u);
    for (DevNode* node : nodes) EXPECT_EQ(node->check(node->record), 1);
    EXPECT_TRUE(rig->connected(0) && rig->connected(1));
}

// The refusing programmer is skipped and the listing reports a problem. Once the fault is cleared,
// a new listing finds all 3 and the problem text is empty again.
TEST_F(ParlinkListing, ProgrammerThatRefusesToOpenIsLeftOutAndReported) {
    rig->start(programmers(3));
    sim::Faults refuse;
    refuse.refuseOpen = true;
    rig->setFaults(1, refuse);
    {
        Listed list;
        ASSERT_EQ(list.count, 2);
        auto nodes = list.nodes();
        EXPECT_EQ(recordIdentity(nodes[0]), rigIdentity(*rig, 0));
        EXPECT_EQ(recordIdentity(nodes[1]), rigIdentity(*rig, 2));
        EXPECT_NE(problem(), "");
    }
    rig->setFaults(1, {});
    Listed again;
    EXPECT_EQ(again.count, 3);
    EXPECT_EQ(problem(), "");
}

// The first listing keeps node 0 and releases node 1; the wait lets node 1 be free for the second
// listing, which sees only programmer 1.
TEST_F(ParlinkListing, ProgrammerHeldByAnotherHostIsLeftOut) {
    rig->start(programmers(2));
    Listed first;
    DevNode* held = first.take(0);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(eventually([&] { return !rig->connected(1); }));
    {
        Listed second;
        ASSERT_EQ(second.count, 1);
        EXPECT_EQ(recordIdentity(second.nodes()[0]), rigIdentity(*rig, 1));
        EXPECT_NE(problem(), "");
    }
    // Still usable by the host that holds it.
    EXPECT_EQ(held->check(held->record), 1);
    FreeDevList(held);
}

}  // namespace
}  // namespace bx::usb::test
