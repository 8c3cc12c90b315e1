// What a programmer or a peer answers, as the link's procedures parse it:
// command-frame replies of a download, block-frame acknowledgements of a
// network send, and the frames of a receive. The first byte picks the
// procedure; the rest is the answers, a length byte and its bytes each,
// handed out one per read (cut to what the read asked for).
#include <cstring>

#include "fuzz_target.h"
#include "link/procedures.h"
#include "message_split.h"

using namespace bx;

namespace {

struct Script {
    std::vector<std::vector<uint8_t>> answers;
    size_t next = 0;
    std::vector<uint8_t> outgoing = std::vector<uint8_t>(700, 0x5A);
    int32_t position = 0;
    std::vector<uint8_t> received;
};

int scriptWrite(link::ProgrammerLink*, const uint8_t*, int length) {
    return length;
}

int scriptRead(link::ProgrammerLink* l, uint8_t* buffer, int capacity, int) {
    Script& s = *static_cast<Script*>(l->context);
    if (s.next >= s.answers.size() || capacity <= 0) return 0;
    const std::vector<uint8_t>& a = s.answers[s.next++];
    const int n = int(a.size()) < capacity ? int(a.size()) : capacity;
    if (n > 0) std::memcpy(buffer, a.data(), size_t(n));
    return n;
}

int scriptNext(link::ProgrammerLink* l, const uint8_t** out, int maximum) {
    Script& s = *static_cast<Script*>(l->context);
    return link::takeChunk(s.outgoing.data(), int32_t(s.outgoing.size()), &s.position, maximum,
                           out);
}

int scriptStore(link::ProgrammerLink* l, const uint8_t* data, int length) {
    Script& s = *static_cast<Script*>(l->context);
    if (length < 0 || s.received.size() + size_t(length) > 4096) return 0;
    s.received.insert(s.received.end(), data, data + length);
    return 1;
}

int scriptNotify(link::ProgrammerLink*, int kind, uint32_t value) {
    // A receive goes on only for a size the window side accepts.
    return kind == link::NotifyTotal && value <= 4096 ? link::CodeReady : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Script script;
    script.answers = fuzz::splitMessages(data + 1, size - 1);
    link::ProgrammerLink l;
    l.context = &script;
    l.streamLength = uint32_t(script.outgoing.size());
    l.write = scriptWrite;
    l.read = scriptRead;
    l.nextChunk = scriptNext;
    l.storeChunk = scriptStore;
    l.notify = scriptNotify;
    uint8_t buffer[link::kReceiveFrameLength + 16];
    switch (data[0] % 4) {
        case 0:
            l.jobType = link::JobDownload;
            link::sendStreamCommandFrames(l, l.jobType);
            break;
        case 1:
            l.jobType = link::JobSendProjectNet;
            link::sendStreamBlockFrames(l, l.jobType);
            break;
        case 2:
            l.jobType = link::JobReceiveProject;
            l.streamLength = 0;
            link::receiveStream(l, buffer, link::kReceiveFrameLength);
            FUZZ_REQUIRE(script.received.size() <= 4096);
            break;
        default:
            link::sendCommand(l, 2, 192);
            break;
    }
    return 0;
}
