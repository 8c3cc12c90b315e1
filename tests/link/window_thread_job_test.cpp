// A USB job against the headless window loop: every message is handled on
// the window thread while the worker waits, and the texts are readable there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/jobs.h"
#include "link/usb_port.h"
#include "platform/headless_loop.h"
#include "scripted_peer.h"

namespace bx::link::test {
namespace {

TEST(WindowThreadJob, MessagesAreHandledOnTheWindowThreadInOrder) {
    HeadlessLoop loop;
    ScriptedPeer peer;
    ScriptedDevice device;
    device.peer = &peer;
    UsbPort port(freeScriptedNodes);
    port.attach(makeScriptedNode(&device));
    // Five replies, taken one per read in this order; only the job's messages to the window are
    // checked here, not the commands it writes.
    peer.reply(commandReply(253));
    peer.reply(commandReply(253, 4096));
    peer.reply(commandReply(253, 4096));
    peer.reply(commandReply(249));
    peer.reply(commandReply(199));

    std::vector<std::string> seen;
    bool ended = false;
    bool allOnWindowThread = true;
    // Each text pointer is copied into a string at once, since its text is only readable while the
    // worker waits; kind 14 marks the end.
    loop.setHandler(MsgJob, [&](uintptr_t kind, intptr_t value) -> intptr_t {
        allOnWindowThread = allOnWindowThread && loop.onWindowThread();
        if (kind == 12)
            seen.push_back(reinterpret_cast<const char*>(value));
        else
            seen.push_back(std::to_string(kind) + ":" + std::to_string(value));
        ended = ended || kind == 14;
        return 0;
    });
    // A 3000-byte image; that 3000 comes back as the value of the kind-4 and kind-5 messages.
    ASSERT_EQ(startUsbJob(loop, port, std::vector<uint8_t>(3000, 1), 196), 1);
    // runUntil pumps the window thread for up to 20000 ms; waitForJobs then waits for the worker
    // before the locals it uses go out of scope.
    ASSERT_TRUE(loop.runUntil([&] { return ended; }, 20000));
    waitForJobs();

    EXPECT_TRUE(allOnWindowThread);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"4:3000", "开始下载...", "5:3000", "校验...", "校验正确!!",
                                        "@000255000下载成功!!", "15:0", "14:0"}));
}

}  // namespace
}  // namespace bx::link::test
