// Transfer jobs: the messages of every job type in order and with their
// texts, on the worker thread through the USB filling and synchronously over
// a scripted link. The buffer's freeing on every path is checked by the
// sanitizer build's leak checker.
#include "link/jobs.h"

#include <gtest/gtest.h>

#include <thread>

#include "link/frames.h"
#include "link/usb_port.h"
#include "platform/direct_loop.h"
#include "recording_window.h"
#include "scripted_peer.h"

namespace bx::link::test {
namespace {

const char* const kStartDownload = "开始下载...";
const char* const kDownloadOk = "@000255000下载成功!!";
const char* const kDownloadFailed = "@255000000下载失败!!";

struct UsbJobFixture : ::testing::Test {
    // Connects the scripted device to peer and attaches a node for it to the port, so USB jobs
    // read the scripted replies.
    UsbJobFixture() {
        device.peer = &peer;
        port.attach(makeScriptedNode(&device));
    }
    // A programmer that takes a 10-byte download in pieces of 6.
    void acceptDownload() {
        // Replies in order: opening 253, size with 6 offered, first piece with 6 offered, second
        // piece, closing 249. The 10 bytes go out as 6 then 4.
        peer.reply(commandReply(253));
        peer.reply(commandReply(253, 6));
        peer.reply(commandReply(253, 6));
        peer.reply(commandReply(253, 6));
        peer.reply(commandReply(249));
    }
    std::vector<JobMsg> run(uint32_t jobType, size_t length = 10) {
        // startUsbJob returns 1 on start. waitForJobs blocks until the worker is done, so the
        // window's messages are complete.
        EXPECT_EQ(startUsbJob(window, port, Bytes(length, 0x5A), jobType), 1);
        waitForJobs();
        return window.messages();
    }
    ScriptedPeer peer;
    ScriptedDevice device;
    UsbPort port{freeScriptedNodes};
    RecordingWindow window;
};

TEST_F(UsbJobFixture, DownloadVerified) {
    acceptDownload();
    // The 199 verdict makes the job post the verified texts and 15 before the closing 14.
    peer.reply(commandReply(199));
    EXPECT_EQ(run(196), (std::vector<JobMsg>{msg(4, 10), text(kStartDownload), msg(5, 6),
                                             msg(5, 10), text("校验..."), text("校验正确!!"),
                                             text(kDownloadOk), msg(15), msg(14)}));
    EXPECT_EQ(peer.writes.front(), commandFrame(1, 196));
    // The size goes big-endian as its own raw block, right after the opening command.
    EXPECT_EQ(peer.writes[1], (Bytes{0, 0, 0, 10}));
}

TEST_F(UsbJobFixture, RunOnTheCallingThreadWithTheSameMessages) {
    acceptDownload();
    peer.reply(commandReply(199));
    DirectLoop loop;
    std::vector<JobMsg> seen;
    bool elsewhere = false;
    const std::thread::id self = std::this_thread::get_id();
    // Every message the job posts reaches this handler. Kind 12 carries a C string pointer in its
    // value, and the other kinds a number.
    loop.setHandler(MsgJob, [&](uintptr_t kind, intptr_t value) -> intptr_t {
        elsewhere = elsewhere || std::this_thread::get_id() != self;
        seen.push_back(kind == 12 ? text(reinterpret_cast<const char*>(value)) : msg(kind, value));
        return 0;
    });
    ASSERT_EQ(runUsbJob(loop, port, Bytes(10, 0x5A), 196), 1);
    EXPECT_FALSE(elsewhere);
    // No job is still counted as running once runUsbJob has returned.
    EXPECT_EQ(jobsRunning(), 0);
    EXPECT_EQ(seen, (std::vector<JobMsg>{msg(4, 10), text(kStartDownload), msg(5, 6), msg(5, 10),
                                         text("校验..."), text("校验正确!!"), text(kDownloadOk),
                                         msg(15), msg(14)}));
}

TEST_F(UsbJobFixture, VerdictThatNeverComes) {
    acceptDownload();
    EXPECT_EQ(run(196),
              (std::vector<JobMsg>{msg(4, 10), text(kStartDownload), msg(5, 6), msg(5, 10),
                                   text("校验..."), text("@255000000校验失败!!!"),
                                   text(kDownloadFailed), msg(16), msg(14)}));
    // The missing verdict is waited for 5000 ms before the check fails.
    EXPECT_EQ(peer.readTimeouts.back(), 5000);
}

TEST_F(UsbJobFixture, VerdictOtherThanVerified) {
    acceptDownload();
    peer.reply(commandReply(198));
    run(196);
    EXPECT_EQ(window.texts(), (std::vector<std::string>{kStartDownload, "校验...",
                                                        "@255000000校验失败!!!", kDownloadFailed}));
}

TEST_F(UsbJobFixture, FailuresShowTheirTextThenTheFailureText) {
    struct Case {
        const char* name;
        std::vector<Bytes> replies;
        std::vector<JobMsg> messages;
    };
    const Case cases[] = {
        {"no programmer", {}, {text("编程器无响应!!!"), text(kDownloadFailed), msg(16), msg(14)}},
        {"size refused",
         {commandReply(253), commandReply(248)},
         {text(kDownloadFailed), msg(16), msg(14)}},
        {"piece not acknowledged",
         {commandReply(253), commandReply(253, 6)},
         {msg(4, 10), text(kStartDownload), text("数据传输错误!!!"), text(kDownloadFailed), msg(16),
          msg(14)}},
        {"closing refused",
         {commandReply(253), commandReply(253, 10), commandReply(253), commandReply(245)},
         {msg(4, 10), text(kStartDownload), msg(5, 10), text(kDownloadFailed), msg(16), msg(14)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow w;
        // All cases share the fixture's peer, so leftover replies from one case are cleared before
        // the next is scripted.
        peer.replies.clear();
        for (const Bytes& r : c.replies) peer.reply(r);
        ASSERT_EQ(startUsbJob(w, port, Bytes(10, 1), 196), 1);
        waitForJobs();
        EXPECT_EQ(w.messages(), c.messages);
    }
}

TEST_F(UsbJobFixture, FirmwareJobsUseTheUpdateTexts) {
    acceptDownload();
    peer.reply(commandReply(199));
    // 187 and 188 use the update texts. 187 also posts a run text after the verified check, and
    // 188 fails here because no replies are scripted.
    run(187);
    EXPECT_EQ(window.texts(),
              (std::vector<std::string>{"开始更新...", "校验...", "校验正确!!", "运行新固件..."}));

    RecordingWindow failed;
    peer.replies.clear();
    ASSERT_EQ(startUsbJob(failed, port, Bytes(10, 1), 188), 1);
    waitForJobs();
    EXPECT_EQ(failed.texts(),
              (std::vector<std::string>{"编程器无响应!!!", "@255000000更新失败!!"}));
}

TEST_F(UsbJobFixture, UnknownJobTypeOnlyEnds) {
    // Types outside the handled ones post only the closing 14 and write nothing, whatever the
    // buffer.
    for (uint32_t type : {0u, 195u, 197u}) {
        RecordingWindow w;
        ASSERT_EQ(startUsbJob(w, port, Bytes(100, 1), type), 1);
        waitForJobs();
        EXPECT_EQ(w.messages(), std::vector<JobMsg>{msg(14)}) << type;
    }
    EXPECT_TRUE(peer.writes.empty());
}

TEST_F(UsbJobFixture, ReceiveJobOverUsbIsRefused) {
    // The USB notify does not answer 253 to the announced size.
    Bytes size(4);
    put32(size.data(), 64);
    // The upload announces 64 bytes in a block frame counted to 28. The job reports the total,
    // then fails and aborts at 28.
    peer.reply(blockFrame(238, size, 28));
    EXPECT_EQ(run(177, 0),
              (std::vector<JobMsg>{msg(4, 64), msg(16), text("@255000000接收数据失败"), msg(14)}));
    EXPECT_EQ(peer.writes.back(), blockFrame(251, {}, 28));
}

TEST_F(UsbJobFixture, JobsRunOneAfterAnotherOnTheSamePort) {
    for (int i = 0; i < 3; ++i) {
        RecordingWindow w;
        acceptDownload();
        peer.reply(commandReply(199));
        ASSERT_EQ(startUsbJob(w, port, Bytes(10, uint8_t(i)), 196), 1);
        waitForJobs();
        EXPECT_EQ(w.messages().back(), msg(14));
        // Each job ends with 15 then 14, so the port serves the next job in turn.
        EXPECT_EQ(w.messages()[w.messages().size() - 2], msg(15));
    }
}

// Network-filled links: the transport's own notify reports progress, the
// worker sends only the outcome.
struct LinkJobCase {
    const char* name;
    uint32_t jobType;
    void (*script)(ScriptedLink&);
    std::vector<JobMsg> messages;
};

// A block download of 10 bytes has acknowledgements at 12, 28, 50 (one 22-byte piece) and 62
// (closing 249). The verdict is an 8-byte command reply read after the closing.
void blockDownload(ScriptedLink& s, bool verdict, uint16_t verdictCode = 199) {
    s.setSource(Bytes(10, 7));
    s.peer.reply(blockAck(253, 0, 12));
    s.peer.reply(blockAck(253, 100, 28));
    s.peer.reply(blockAck(253, 100, 50));
    s.peer.reply(blockAck(249, 0, 62));
    if (verdict) s.peer.reply(commandReply(verdictCode, 0, 6));  // the receiver's verdict
}

// An upload of 3 bytes: the size frame at 28, data at 43 (28 + 15), and the closing at 55.
void upload(ScriptedLink& s) {
    Bytes size(4);
    put32(size.data(), 3);
    s.peer.reply(blockFrame(238, size, 28));
    s.peer.reply(blockFrame(238, {1, 2, 3}, 43));
    s.peer.reply(blockFrame(249, {}, 55));
}

TEST(RunJob, LinkJobsSendTheirOutcome) {
    // 180 and 179 are sends that wait for a verdict, and 178 and 177 are receives. The failing
    // send and receive run with nothing scripted.
    const LinkJobCase cases[] = {
        {"send verified", 180, [](ScriptedLink& s) { blockDownload(s, true); }, {msg(15), msg(14)}},
        {"send without verdict",
         179,
         [](ScriptedLink& s) { blockDownload(s, false); },
         {msg(16), text("@255000000校验失败!!!"), msg(14)}},
        {"send with another verdict",
         180,
         [](ScriptedLink& s) { blockDownload(s, true, 1); },
         {msg(16), text("@255000000校验失败!!!"), msg(14)}},
        {"send failed",
         180,
         [](ScriptedLink&) {},
         {msg(16), text("@255000000发送数据失败"), msg(14)}},
        {"receive", 178, upload, {msg(15), msg(14)}},
        {"receive failed",
         177,
         [](ScriptedLink&) {},
         {msg(16), text("@255000000接收数据失败"), msg(14)}},
        {"unknown type", 1, [](ScriptedLink&) {}, {msg(14)}},
    };
    for (const LinkJobCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow w;
        auto link = std::make_unique<ProgrammerLink>();
        ScriptedLink s;
        // The script fills s before its link is copied. The copy still reports into s, as the
        // stored-data and finishCalls checks show.
        c.script(s);
        *link = s.link;
        link->jobType = c.jobType;
        EXPECT_EQ(runJob(w, std::move(link)), 1);
        EXPECT_EQ(w.messages(), c.messages);
        // finish is called exactly once whatever the outcome.
        EXPECT_EQ(s.finishCalls, 1);
    }
}

TEST(RunJob, ReceivedDataReachesTheTransport) {
    RecordingWindow w;
    ScriptedLink s;
    upload(s);
    auto link = std::make_unique<ProgrammerLink>(s.link);
    link->jobType = 178;
    runJob(w, std::move(link));
    EXPECT_EQ(s.stored, (Bytes{1, 2, 3}));
}

TEST(StartJob, RunsTheLinkOnAWorkerAndFreesIt) {
    RecordingWindow w;
    ScriptedLink s;
    blockDownload(s, true);
    auto link = std::make_unique<ProgrammerLink>(s.link);
    link->jobType = 180;
    ASSERT_EQ(startJob(w, std::move(link)), 1);
    // startJob takes ownership, leaving the caller's pointer null, and the job runs on a worker
    // thread.
    EXPECT_EQ(link, nullptr);
    waitForJobs();
    EXPECT_EQ(w.messages(), (std::vector<JobMsg>{msg(15), msg(14)}));
    EXPECT_EQ(s.finishCalls, 1);
}

}  // namespace
}  // namespace bx::link::test
