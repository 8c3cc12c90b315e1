// The simulated programmer's behaviour, message by message, with its own
// clock: what the end-to-end tests cannot reach easily.
#include "sim/programmer_core.h"

#include <gtest/gtest.h>

#include "codedata/project_seal.h"
#include "link/frames.h"
#include "sealed_data.h"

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

const UniqueId kId = defaultUniqueId(1);
// Only the first 8 identity bytes enter the link keys: another programmer
// differs there (the default ids differ only in their last bytes).
const UniqueId kOtherId = {0x53, 0x49, 0x4D, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x01};

ProgrammerConfig withId() {
    ProgrammerConfig c;
    c.uniqueId = kId;
    return c;
}

struct Driver {
    explicit Driver(ProgrammerConfig c = withId()) : core(c) { core.connectionOpened(); }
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

// Sends a whole transfer of jobType in pieces of at most 2048 bytes; the
// reply codes to the closing command.
Codes transfer(Driver& d, uint16_t jobType, const Bytes& data) {
    d.send(command(1, jobType));
    d.send(size(uint32_t(data.size())));
    for (size_t at = 0; at < data.size(); at += 2048)
        d.send(
            Bytes(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + 2048))));
    return d.send(command(1, 249));
}

TEST(ProgrammerCore, DownloadAnswersEveryStepAndKeepsTheData) {
    Driver d;
    const Bytes project = test::sealedProject(kId.data(), 300);
    EXPECT_EQ(d.send(command(1, 196)), Codes{253});
    EXPECT_EQ(link::get16(d.last.replies[0].data() + 6), 2048);
    EXPECT_EQ(d.send(size(300)), Codes{253});
    EXPECT_EQ(d.send(Bytes(project.begin(), project.begin() + 100)), Codes{253});
    EXPECT_EQ(d.send(Bytes(project.begin() + 100, project.end())), Codes{253});
    EXPECT_EQ(d.send(command(1, 249)), (Codes{249, 199}));
    EXPECT_TRUE(d.last.projectAccepted);
    ASSERT_TRUE(d.core.lastTransfer());
    EXPECT_EQ(d.core.lastTransfer()->data, project);
    EXPECT_TRUE(d.core.lastTransfer()->verified);
}

struct VerdictCase {
    const char* name;
    uint16_t jobType;
    Bytes data;
    int verdict;
};

Bytes changed(Bytes data, size_t at) {
    data.at(at) ^= 0x01;
    return data;
}

// A project whose sum matches but whose image directory claims one byte
// more than the project holds.
Bytes inconsistentProject() {
    Bytes p = test::plainProject(300);
    const size_t directory = 88 + 2 + 52 + 52;
    link::put32(&p[directory + 4], link::get32(&p[directory + 4]) + 1);
    link::put32(&p[directory + 12], link::get32(&p[directory + 12]) + 1);
    codedata::sealProject(kId.data(), p, 1, 2, 3);
    return p;
}

TEST(ProgrammerCore, VerdictFollowsTheCheckOfWhatArrived) {
    const UniqueId& other = kOtherId;
    const VerdictCase cases[] = {
        {"project for this programmer", 196, test::sealedProject(kId.data(), 500), 199},
        {"project for another programmer", 196, test::sealedProject(other.data(), 500), 198},
        {"payload byte changed", 196, changed(test::sealedProject(kId.data(), 500), 400), 198},
        {"header byte changed", 196, changed(test::sealedProject(kId.data(), 500), 20), 198},
        {"shorter than a header", 196, Bytes(40, 1), 198},
        {"nothing at all", 196, {}, 198},
        {"inconsistent layout", 196, inconsistentProject(), 197},
        {"firmware file package", 187, test::sealedFirmware(kId.data(), 1000), 199},
        {"firmware HEX package", 188, test::sealedFirmware(kId.data(), 64), 199},
        {"firmware for another programmer", 187, test::sealedFirmware(other.data(), 64), 198},
        {"firmware image byte changed", 188, changed(test::sealedFirmware(kId.data(), 64), 30),
         198},
    };
    for (const VerdictCase& c : cases) {
        Driver d;
        EXPECT_EQ(transfer(d, c.jobType, c.data), (Codes{249, c.verdict})) << c.name;
        ASSERT_TRUE(d.core.lastTransfer()) << c.name;
        EXPECT_EQ(d.core.lastTransfer()->verified, c.verdict == 199) << c.name;
        EXPECT_EQ(d.core.lastTransfer()->data, c.data) << c.name;
        EXPECT_EQ(d.core.lastProject().has_value(), c.verdict == 199 && c.jobType == 196) << c.name;
    }
}

TEST(ProgrammerCore, WrongIdentityFaultRefusesWhatWasSealedForIt) {
    ProgrammerConfig c = withId();
    c.faults.wrongIdentity = true;
    Driver d(c);
    EXPECT_EQ(transfer(d, 196, test::sealedProject(kId.data(), 300)), (Codes{249, 198}));
    EXPECT_EQ(transfer(d, 187, test::sealedFirmware(kId.data(), 64)), (Codes{249, 198}));
    EXPECT_EQ(d.last.action, CoreOutput::None);  // a refused firmware does not restart
    EXPECT_FALSE(d.core.lastProject());
}

TEST(ProgrammerCore, KeepsTheLastAcceptedProjectOpened) {
    Driver d;
    EXPECT_EQ(transfer(d, 196, test::sealedProject(kId.data(), 400, 100)), (Codes{249, 199}));
    // A refused project later leaves the accepted one in place.
    EXPECT_EQ(transfer(d, 196, test::sealedProject(kOtherId.data(), 300)), (Codes{249, 198}));
    ASSERT_TRUE(d.core.lastProject());
    const Bytes& opened = *d.core.lastProject();
    const Bytes plain = test::plainProject(400, 100);
    ASSERT_EQ(opened.size(), plain.size());
    EXPECT_TRUE(std::equal(opened.begin() + 28, opened.end(), plain.begin() + 28));
    EXPECT_EQ(link::get32(&opened[12]), codedata::kProjectKind);
    EXPECT_EQ(link::get32(&opened[24]), 36720000u);
    // The programmer now works to the project's limit.
    EXPECT_EQ(link::get32(&d.core.infoRecord()[44]), 100u);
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

// Whatever size a host announces, the programmer reserves no more than a
// transfer can be: a larger one is refused and the next transfer goes on.
TEST(ProgrammerCore, HugeSizeIsRefusedAndTheProgrammerKeepsServing) {
    Driver d;
    for (uint32_t huge : {0xFFFFFFFFu, kMaxTransferBytes + 1}) {
        SCOPED_TRACE(huge);
        EXPECT_EQ(d.send(command(1, 196)), Codes{253});
        EXPECT_EQ(d.send(size(huge)), Codes{248});
        EXPECT_EQ(d.send({1, 2, 3}), Codes{});  // no transfer runs any more
    }
    const Bytes project = test::sealedProject(kId.data(), 300);
    EXPECT_EQ(transfer(d, 196, project), (Codes{249, 199}));
}

TEST(ProgrammerCore, FifthResendRequestEndsTheTransfer) {
    ProgrammerConfig c = withId();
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
    EXPECT_EQ(d.send(command(1, 249)), (Codes{249, 198}));  // nothing to verify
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
    ProgrammerConfig c = withId();
    c.currentCount = 5;
    c.currentSuccess = 4;
    c.totalCount = 9;
    Driver firmware(c);
    EXPECT_EQ(transfer(firmware, 187, test::sealedFirmware(kId.data(), 64)), (Codes{249, 199}));
    EXPECT_EQ(firmware.last.action, CoreOutput::Restart);
    firmware.core.rejoin();
    EXPECT_FALSE(firmware.core.updateMode());

    Driver project(c);
    EXPECT_EQ(transfer(project, 196, test::sealedProject(kId.data(), 300)), (Codes{249, 199}));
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
