// The simulated programmer's behaviour, message by message, with its own
// clock: what the end-to-end tests cannot reach easily.
#include "sim/programmer_core.h"

#include <gtest/gtest.h>

#include "link/frames.h"

namespace bx::sim {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes command(uint16_t cmd, uint16_t parameter) {
    Bytes f(8);
    link::CommandFrame{8, cmd, parameter, 0}.write(f.data());
    return f;
}
Bytes size(uint32_t n) {
    return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
}

struct Driver {
    explicit Driver(ProgrammerConfig c = {}) : core(c) { core.connectionOpened(); }
    // The reply codes (offset 4) of the answer to one message.
    std::vector<int> send(const Bytes& message, uint64_t at = 0) {
        last = core.handle(message.data(), message.size(), at);
        std::vector<int> codes;
        for (const Bytes& r : last.replies) codes.push_back(link::get16(r.data() + 4));
        return codes;
    }
    ProgrammerCore core;
    CoreOutput last;
};

using Codes = std::vector<int>;

TEST(ProgrammerCore, DownloadAnswersEveryStepAndKeepsTheData) {
    Driver d;
    EXPECT_EQ(d.send(command(1, 196)), Codes{253});
    EXPECT_EQ(link::get16(d.last.replies[0].data() + 6), 2048);
    EXPECT_EQ(d.send(size(3)), Codes{253});
    EXPECT_EQ(d.send({7, 8, 9}), Codes{253});
    EXPECT_EQ(d.send(command(1, 249)), (Codes{249, 199}));
    ASSERT_TRUE(d.core.lastTransfer());
    EXPECT_EQ(d.core.lastTransfer()->data, (Bytes{7, 8, 9}));
    EXPECT_TRUE(d.core.lastTransfer()->verified);
}

TEST(ProgrammerCore, MalformedTransferStepsAreRefused) {
    Driver d;
    d.send(command(1, 196));
    EXPECT_EQ(d.send({0, 0, 1}), Codes{248});  // a size is 4 bytes
    d.send(command(1, 196));
    d.send(size(2));
    EXPECT_EQ(d.send({1, 2, 3}), Codes{245});  // more than announced
    EXPECT_FALSE(d.core.lastTransfer());
}

TEST(ProgrammerCore, FifthResendRequestEndsTheTransfer) {
    ProgrammerConfig c;
    c.faults.resendsPerPiece = 5;
    Driver d(c);
    d.send(command(1, 196));
    d.send(size(1));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.send({1}), Codes{250});
    // The host has given up; its next attempt starts a new transfer.
    EXPECT_EQ(d.send(command(1, 196)), Codes{253});
}

TEST(ProgrammerCore, EmptyTransferGoesStraightToTheClosing) {
    Driver d;
    d.send(command(1, 196));
    EXPECT_EQ(d.send(size(0)), Codes{253});
    EXPECT_EQ(d.send(command(1, 249)), (Codes{249, 199}));
}

TEST(ProgrammerCore, TransferTheHostGaveUpOnIsForgotten) {
    Driver d;
    d.send(command(1, 196), 0);
    d.send(size(100), 10);
    // The next opening command comes long after: it starts a new transfer
    // instead of being taken as data.
    EXPECT_EQ(d.send(command(1, 196), 10 + kStaleTransferMs + 1), Codes{253});
    EXPECT_EQ(d.send(size(1), 10 + kStaleTransferMs + 2), Codes{253});
}

TEST(ProgrammerCore, UpdateEntryRestartsIntoUpdateMode) {
    Driver d;
    EXPECT_EQ(d.send(command(19, 0)), Codes{190});
    EXPECT_EQ(d.last.action, CoreOutput::Restart);
    d.core.rejoin();
    EXPECT_TRUE(d.core.updateMode());
    EXPECT_EQ(d.send(command(19, 0)), Codes{189});
    EXPECT_EQ(d.last.action, CoreOutput::None);

    ProgrammerConfig direct;
    direct.updateEntry = UpdateEntry::Direct;
    Driver e(direct);
    EXPECT_EQ(e.send(command(19, 0)), Codes{189});
}

TEST(ProgrammerCore, VerifiedFirmwareRestartsAndVerifiedProjectResetsCurrentCounts) {
    ProgrammerConfig c;
    c.currentCount = 5;
    c.currentSuccess = 4;
    c.totalCount = 9;
    Driver firmware(c);
    firmware.send(command(1, 187));
    firmware.send(size(1));
    firmware.send({1});
    firmware.send(command(1, 249));
    EXPECT_EQ(firmware.last.action, CoreOutput::Restart);
    firmware.core.rejoin();
    EXPECT_FALSE(firmware.core.updateMode());

    Driver project(c);
    project.send(command(1, 196));
    project.send(size(1));
    project.send({1});
    project.send(command(1, 249));
    EXPECT_EQ(project.last.action, CoreOutput::None);
    const Bytes record = project.core.infoRecord();
    EXPECT_EQ(link::get32(&record[12]), 9u);
    EXPECT_EQ(link::get32(&record[16]), 0u);
    EXPECT_EQ(link::get32(&record[24]), 0u);
}

TEST(ProgrammerCore, ComesBackWithTheRejoinIdentity) {
    ProgrammerConfig c;
    c.uniqueId = defaultUniqueId(1);
    c.rejoinId = defaultUniqueId(2);
    Driver d(c);
    d.core.rejoin();
    uint8_t id[kIdentityLength];
    d.core.identity(id);
    EXPECT_TRUE(std::equal(id, id + kUniqueIdLength, c.rejoinId->begin()));
}

TEST(ProgrammerCore, UnknownCommandsGetNoAnswer) {
    Driver d;
    EXPECT_EQ(d.send(command(7, 7)), Codes{});
    EXPECT_EQ(d.send({1, 2}), Codes{});
}

}  // namespace
}  // namespace bx::sim
