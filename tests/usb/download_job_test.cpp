// A whole download (job 196) through startUsbJob and a UsbPort holding a
// real device node, against a programmer misbehaving in each of its ways.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "link/jobs.h"
#include "link/usb_port.h"
#include "parlink_helpers.h"
#include "platform/headless_loop.h"
#include "sealed_data.h"

namespace bx::usb::test {
namespace {

// Progress messages carry the running total, so the expected lists read 5:2048, 5:4096 and then
// 5:5000 after the final 904-byte piece.
constexpr int kLength = 5000;  // pieces of 2048, 2048 and 904

// One parameterised run: the faults set on programmer 0, the exact sequence of job messages the
// loop must see, and whether the rig's lastTransfer must hold the project.
struct JobCase {
    const char* name;
    sim::Faults faults;
    std::vector<std::string> messages;
    bool delivered;  // the programmer kept the whole project
};

// Each helper returns default Faults with just one field changed, so every case exercises a single
// kind of misbehaviour.
sim::Faults silentAt(sim::SilentAt stage) {
    sim::Faults f;
    f.silentAt = stage;
    return f;
}
sim::Faults resends(int n) {
    sim::Faults f;
    f.resendsPerPiece = n;
    return f;
}
sim::Faults disconnectAfter(int bytes) {
    sim::Faults f;
    f.disconnectAfterBytes = bytes;
    return f;
}
sim::Faults slow(uint32_t ms) {
    sim::Faults f;
    f.slowMs = ms;
    return f;
}

const std::vector<std::string> kSucceeded = {
    "4:5000",     "开始下载...",          "5:2048", "5:4096", "5:5000", "校验...",
    "校验正确!!", "@000255000下载成功!!", "15",     "14"};

// NoVerdict is the only failing case with delivered true: the project reached the programmer in
// full before it went silent at the verdict, so the job reports failure while the transfer exists.
const JobCase kCases[] = {
    {"Healthy", {}, kSucceeded, true},
    {"FourResendsPerPiece", resends(4), kSucceeded, true},
    {"SlowAnswers", slow(40), kSucceeded, true},
    {"FiveResendsPerPiece",
     resends(5),
     {"4:5000", "开始下载...", "数据传输错误!!!", "@255000000下载失败!!", "16", "14"},
     false},
    {"DisconnectMidway",
     disconnectAfter(3000),
     {"4:5000", "开始下载...", "5:2048", "数据传输错误!!!", "@255000000下载失败!!", "16", "14"},
     false},
    {"NoReplyToOpening",
     silentAt(sim::SilentAt::Opening),
     {"编程器无响应!!!", "@255000000下载失败!!", "16", "14"},
     false},
    {"NoReplyToSize", silentAt(sim::SilentAt::Size), {"@255000000下载失败!!", "16", "14"}, false},
    {"NoReplyToPiece",
     silentAt(sim::SilentAt::Piece),
     {"4:5000", "开始下载...", "数据传输错误!!!", "@255000000下载失败!!", "16", "14"},
     false},
    {"NoReplyToClosing",
     silentAt(sim::SilentAt::Closing),
     {"4:5000", "开始下载...", "5:2048", "5:4096", "5:5000", "@255000000下载失败!!", "16", "14"},
     false},
    {"NoVerdict",
     silentAt(sim::SilentAt::Verdict),
     {"4:5000", "开始下载...", "5:2048", "5:4096", "5:5000", "校验...", "@255000000校验失败!!!",
      "@255000000下载失败!!", "16", "14"},
     true},
};

// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const JobCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(DownloadJob, EndsWithTheRightMessages) {
    const JobCase& c = GetParam();
    std::unique_ptr<ProgrammerRig> rig = makeRig();
    rig->start(programmers(1));
    rig->setFaults(0, c.faults);

    HeadlessLoop loop;
    link::UsbPort port(FreeDevList);
    {
        Listed list;
        ASSERT_EQ(list.count, 1);
        port.attach(list.take(0));
    }
    std::vector<std::string> seen;
    bool ended = false;
    // Kind 12 carries a pointer to a C string, and kinds 4 and 5 carry a number worth recording.
    // Every other kind is logged bare.
    loop.setHandler(MsgJob, [&](uintptr_t kind, intptr_t value) -> intptr_t {
        if (kind == 12)
            seen.push_back(reinterpret_cast<const char*>(value));
        else if (kind == 4 || kind == 5)
            seen.push_back(std::to_string(kind) + ":" + std::to_string(value));
        else
            seen.push_back(std::to_string(kind));
        // Every expected list ends with 14, so its arrival is what stops the loop.
        ended = ended || kind == 14;
        return 0;
    });
    // The sealed project is built for programmer 0's own identity. A copy is kept in sent because
    // project is moved into the job.
    std::vector<uint8_t> project = sim::test::sealedProject(rigIdentity(*rig, 0).data(), kLength);
    const std::vector<uint8_t> sent = project;
    ASSERT_EQ(link::startUsbJob(loop, port, std::move(project), link::JobDownload), 1);
    ASSERT_TRUE(loop.runUntil([&] { return ended; }, 60000));
    // Waits for the job thread to finish before the messages and the rig are inspected and the rig
    // is torn down.
    link::waitForJobs();

    EXPECT_EQ(seen, c.messages);
    auto received = rig->lastTransfer(0);
    // Checks both ways: a transfer must exist exactly when the case says the project was
    // delivered.
    EXPECT_EQ(received.has_value(), c.delivered);
    if (received && c.delivered) {
        EXPECT_EQ(received->jobType, uint32_t(link::JobDownload));
        EXPECT_TRUE(received->data == sent);
    }
}

// Test names come from the case names, such as Faults/DownloadJob.NoVerdict/0.
INSTANTIATE_TEST_SUITE_P(Faults, DownloadJob, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bx::usb::test
