// Datagrams from other PCs as the peer message check takes them: whatever
// passes must give its text, number or list without reading past the
// payload, and encode back to the same datagram where the row allows it.
#include "fuzz_target.h"
#include "remote/peer_messages.h"

using namespace bx::remote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF) return 0;
    const std::optional<PeerMessage> m = parsePeer(data, int(size));
    if (!m) return 0;
    FUZZ_REQUIRE(m->payload.size() + 8 == size);
    const std::string text = m->text();
    fitClientName(text);
    m->number();
    const std::vector<DeviceId> ids = m->programmers();
    if (m->kind == PeerKind::ProgrammerList) {
        const Bytes again = encodeProgrammerList(ids);
        const std::optional<PeerMessage> back = parsePeer(again.data(), int(again.size()));
        FUZZ_REQUIRE(back && back->programmers() == ids);
    }
    return 0;
}
