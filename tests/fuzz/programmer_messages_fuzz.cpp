// The simulated programmer's handling of whatever a host sends: message
// after message, as a length byte and its bytes. Nothing a host sends may
// crash it or make it reserve more than a transfer can be.
#include "fuzz_target.h"
#include "message_split.h"
#include "sim/programmer_core.h"

using namespace bx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::ProgrammerConfig config;
    config.uniqueId = sim::defaultUniqueId(1);
    config.pieceSize = 64;
    sim::ProgrammerCore core(config);
    core.connectionOpened();
    uint64_t now = 0;
    for (const std::vector<uint8_t>& message : fuzz::splitMessages(data, size)) {
        const sim::CoreOutput out = core.handle(message.data(), message.size(), now += 10);
        for (const std::vector<uint8_t>& reply : out.replies) FUZZ_REQUIRE(reply.size() <= 0x10000);
        if (out.action == sim::CoreOutput::Restart) core.rejoin();
        if (out.action != sim::CoreOutput::None) core.connectionOpened();
    }
    return 0;
}
