/*
 * Implements the scripted programmer. ScriptedPeer logs every write and serves each read from the
 * front of its reply queue. The frame builders lay out headers with the link's own frame writers,
 * so expected frames match what the code under test sends. ScriptedLink wires a ProgrammerLink's
 * callbacks to its peer, source, sink and logs. makeScriptedNode and freeScriptedNodes do the same
 * for a Parlink device node and give such nodes back.
 */
#include "scripted_peer.h"

#include <algorithm>
#include <cstring>

#include "link/frames.h"

namespace bx::link::test {

int ScriptedPeer::write(const uint8_t* data, int length) {
    writes.emplace_back(data, data + length);
    return length;
}

// Capacity and time-out are logged even when the script is empty; a reply longer than capacity
// loses its tail instead of keeping it for the next read.
int ScriptedPeer::read(uint8_t* buffer, int capacity, int timeoutMs) {
    readCapacities.push_back(capacity);
    readTimeouts.push_back(timeoutMs);
    if (replies.empty()) return 0;
    Bytes next = std::move(replies.front());
    replies.pop_front();
    int n = std::min(int(next.size()), capacity);
    if (n > 0) std::memcpy(buffer, next.data(), size_t(n));
    return n;
}

Bytes commandFrame(uint16_t command, uint16_t parameter, uint16_t extra) {
    Bytes out(kCommandHeader);
    CommandFrame{8, command, parameter, extra}.write(out.data());
    return out;
}

// A reply is a command frame with the code in the parameter slot, so commandReply(189, 0, 19)
// equals commandFrame(19, 189).
Bytes commandReply(uint16_t code, uint16_t extra, uint16_t command) {
    return commandFrame(command, code, extra);
}

Bytes blockAck(uint16_t code, uint16_t extra, uint32_t counter, uint16_t length) {
    Bytes out(kBlockHeader);
    BlockFrame{length, kBlockFormat, code, extra, counter}.write(out.data());
    return out;
}

// The length field counts header plus payload, and extra carries the payload size.
Bytes blockFrame(uint16_t code, const Bytes& payload, uint32_t counter) {
    Bytes out(kBlockHeader + payload.size());
    BlockFrame{uint16_t(out.size()), kBlockFormat, code, uint16_t(payload.size()), counter}.write(
        out.data());
    std::copy(payload.begin(), payload.end(), out.begin() + kBlockHeader);
    return out;
}

namespace {

ScriptedLink& scripted(ProgrammerLink* link) {
    return *static_cast<ScriptedLink*>(link->context);
}

}  // namespace

// The callbacks are captureless lambdas that reach this object only through link.context, which is
// why copying is deleted: a copy would still point at the original.
ScriptedLink::ScriptedLink() {
    link.context = this;
    link.write = [](ProgrammerLink* l, const uint8_t* data, int length) {
        return scripted(l).peer.write(data, length);
    };
    link.read = [](ProgrammerLink* l, uint8_t* buffer, int capacity, int timeoutMs) {
        return scripted(l).peer.read(buffer, capacity, timeoutMs);
    };
    link.nextChunk = [](ProgrammerLink* l, const uint8_t** out, int maximum) {
        ScriptedLink& s = scripted(l);
        s.chunkMaximums.push_back(maximum);
        // takeChunk walks source from position; every maximum asked for is logged before the call.
        return takeChunk(s.source.data(), int32_t(s.source.size()), &s.position, maximum, out);
    };
    link.storeChunk = [](ProgrammerLink* l, const uint8_t* data, int length) {
        ScriptedLink& s = scripted(l);
        if (s.storeFails) return 0;
        s.stored.insert(s.stored.end(), data, data + length);
        return 1;
    };
    link.notify = [](ProgrammerLink* l, int kind, uint32_t value) {
        ScriptedLink& s = scripted(l);
        s.notes.push_back({kind, value});
        // NotifyTotal gets the configurable totalAnswer; every other notification gets 1.
        return kind == NotifyTotal ? s.totalAnswer : 1;
    };
    link.finish = [](ProgrammerLink* l) { ++scripted(l).finishCalls; };
}

// position goes back to 0, so nextChunk starts again at the first byte.
void ScriptedLink::setSource(Bytes data, uint32_t announced) {
    source = std::move(data);
    position = 0;
    link.streamLength = announced;
}

namespace {

ScriptedDevice& device(void* record) {
    return *static_cast<ScriptedDevice*>(record);
}

}  // namespace

// The node is heap-allocated with its record pointing at dev; it must go back through
// freeScriptedNodes or be deleted by its owner. identify reports success without writing anything.
DevNode* makeScriptedNode(ScriptedDevice* dev) {
    auto* node = new DevNode{};
    node->record = dev;
    node->write = [](void* r, const uint8_t* data, int length) {
        return device(r).peer->write(data, length);
    };
    node->read = [](void* r, uint8_t* buffer, int length, int timeoutMs) {
        return device(r).peer->read(buffer, length, timeoutMs);
    };
    node->check = [](void* r) { return device(r).present; };
    node->identify = [](void*, uint8_t*) { return 1; };
    node->close = [](void* r) { ++device(r).closeCalls; };
    node->kind = PARLINK_KIND_PATH;
    return node;
}

void freeScriptedNodes(DevNode* head) {
    while (head) {
        // next is read before delete frees the node; each node is closed and counted on its device
        // first.
        DevNode* next = head->next;
        head->close(head->record);
        ++device(head->record).freed;
        delete head;
        head = next;
    }
}

}  // namespace bx::link::test
