// One opened programmer through its device node: reads with time-out and in
// pieces, identification, presence, closing, the information record.
#include <gtest/gtest.h>

#include <string>

#include "link/programmer_info.h"
#include "link/usb_port.h"
#include "parlink_helpers.h"

namespace bx::usb::test {
namespace {

// Each test opens exactly one programmer by taking node 0 of a fresh listing; node stays null if
// open() fails before take, and TearDown frees whatever node holds.
class ParlinkDevice : public ::testing::Test {
  protected:
    // An ASSERT here returns only from open(), not from the test, so a failed listing leaves node
    // null and the test's later steps still run. take(0) clears the list's head so the Listed
    // destructor does not free the kept node.
    void open(const std::vector<sim::ProgrammerConfig>& configs = programmers(1)) {
        rig->start(configs);
        Listed list;
        ASSERT_EQ(list.count, int(configs.size()));
        node = list.take(0);
        ASSERT_NE(node, nullptr);
    }
    void TearDown() override { FreeDevList(node); }

    // Returns what the node's write reports: the tests expect 8 for an 8-byte command frame and 0
    // once the node is closed.
    int send(const std::vector<uint8_t>& frame) {
        return node->write(node->record, frame.data(), int(frame.size()));
    }
    int read(uint8_t* buffer, int length, int timeoutMs) {
        return node->read(node->record, buffer, length, timeoutMs);
    }

    std::unique_ptr<ProgrammerRig> rig = makeRig();
    DevNode* node = nullptr;
};

// slowMs 400 makes the reply later than the 50 ms read, which returns 0. The 3000 ms read then
// gets that same 20-byte reply, with parameter 192 at offset 4. After the faults are cleared,
// command 2 with 191 gives an 80-byte reply, and a last 50 ms read proves nothing is left over.
TEST_F(ParlinkDevice, ReadThatTimesOutReturnsZeroAndLeavesNothingPending) {
    open();
    sim::Faults slow;
    slow.slowMs = 400;
    rig->setFaults(0, slow);
    uint8_t reply[256];
    ASSERT_EQ(send(commandFrame(2, 192)), 8);
    EXPECT_EQ(read(reply, sizeof reply, 50), 0);
    // The late reply is not swallowed by the read that gave up.
    ASSERT_EQ(read(reply, sizeof reply, 3000), 20);
    EXPECT_EQ(link::get16(reply + 4), 192);

    rig->setFaults(0, {});
    ASSERT_EQ(send(commandFrame(2, 191)), 8);
    ASSERT_EQ(read(reply, sizeof reply, 3000), 80);
    EXPECT_EQ(link::get16(reply + 4), 191);
    EXPECT_EQ(read(reply, sizeof reply, 50), 0);
}

// The 80-byte reply to parameter 191 comes out as 60 then 20 bytes. The first two bytes hold the
// length 80, and offset 4 holds the parameter. A third read times out with 0, so no bytes are
// duplicated.
TEST_F(ParlinkDevice, ShortReadsTakeALongerReplyInPieces) {
    open();
    ASSERT_EQ(send(commandFrame(2, 191)), 8);
    uint8_t first[60], second[60];
    ASSERT_EQ(read(first, 60, 3000), 60);
    ASSERT_EQ(read(second, 60, 3000), 20);
    EXPECT_EQ(link::get16(first), 80);
    EXPECT_EQ(link::get16(first + 4), 191);
    EXPECT_EQ(read(second, 60, 50), 0);
}

// identify returns 1 and writes 16 bytes equal to both the simulator's identity and the first 16
// bytes of the node's record. With a null buffer it still returns 1.
TEST_F(ParlinkDevice, IdentifyRereadsTheIdentification) {
    open();
    Identity out{};
    ASSERT_EQ(node->identify(node->record, out.data()), 1);
    EXPECT_EQ(out, rigIdentity(*rig, 0));
    EXPECT_EQ(recordIdentity(node), out);
    EXPECT_EQ(node->identify(node->record, nullptr), 1);
}

// rejoinId makes the programmer come back with a different id. check goes from 1 to 0 while it is
// away, and reads give 0. Once it is back on the bus, a new listing shows the new identity, whose
// first 12 bytes equal the rejoin id.
TEST_F(ParlinkDevice, ProgrammerThatLeavesTheBusIsGoneAndComesBackAsAnother) {
    auto configs = programmers(1);
    configs[0].rejoinId = sim::defaultUniqueId(77);
    open(configs);
    EXPECT_EQ(node->check(node->record), 1);
    rig->leaveBus(0, 300);
    EXPECT_TRUE(eventually([&] { return node->check(node->record) == 0; }));
    uint8_t buffer[8];
    EXPECT_EQ(read(buffer, sizeof buffer, 50), 0);
    ASSERT_TRUE(eventually([&] { return rig->onBus(0); }));
    ASSERT_TRUE(eventually([&] {
        Listed list;
        return list.count == 1 && recordIdentity(list.nodes()[0]) == rigIdentity(*rig, 0);
    }));
    Identity back = rigIdentity(*rig, 0);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 12, configs[0].rejoinId->begin()));
}

// After two closes, every operation on the node reports 0, and the simulator sees the host let go.
TEST_F(ParlinkDevice, ClosingTwiceIsSafeAndEndsEveryOperation) {
    open();
    node->close(node->record);
    node->close(node->record);
    uint8_t buffer[8];
    EXPECT_EQ(node->check(node->record), 0);
    EXPECT_EQ(read(buffer, sizeof buffer, 10), 0);
    EXPECT_EQ(send(commandFrame(2, 192)), 0);
    EXPECT_TRUE(eventually([&] { return !rig->connected(0); }));
}

// Reuses the open/TearDown fixture, parameterised by the form in which the simulator sends its
// information record.
class ParlinkInformation : public ParlinkDevice,
                           public ::testing::WithParamInterface<sim::InfoForm> {};

TEST_P(ParlinkInformation, RecordArrivesWhole) {
    auto configs = programmers(1);
    configs[0].infoForm = GetParam();
    configs[0].totalCount = 1234;
    configs[0].currentSuccess = 56;
    configs[0].limitCount = 500;
    open(configs);
    link::UsbPort port;
    port.attach(node);
    uint8_t record[link::kInfoRecordLength] = {};
    ASSERT_EQ(link::queryInfo(port, record, sizeof record), link::kInfoRecordLength);
    port.node = nullptr;  // TearDown frees it
    std::vector<uint8_t> expected;
    rig->withCore(0, [&](sim::ProgrammerCore& core) { expected = core.infoRecord(); });
    // In the Whole form the expected record differs from the core's only in the 16-bit field at
    // offset 4, which must read 1.
    if (GetParam() == sim::InfoForm::Whole) link::put16(&expected[4], 1);
    EXPECT_EQ(std::vector<uint8_t>(record, record + sizeof record), expected);
}

INSTANTIATE_TEST_SUITE_P(BothForms, ParlinkInformation,
                         ::testing::Values(sim::InfoForm::Split, sim::InfoForm::Whole),
                         [](const auto& info) {
                             // Gives the two instantiations readable names, Split and Whole,
                             // instead of numeric indices.
                             return std::string(info.param == sim::InfoForm::Split ? "Split"
                                                                                   : "Whole");
                         });

}  // namespace
}  // namespace bx::usb::test
