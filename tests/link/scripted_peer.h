// Test support: a programmer that answers from a script. Every read takes the
// next scripted reply (an empty one, or an exhausted script, is a time-out:
// the read returns 0 at once); every write is recorded. Replies longer than
// the read's capacity are cut, as a message-keeping transport does.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "link/programmer_link.h"
#include "usb/parlink.h"

namespace bx::link::test {

using Bytes = std::vector<uint8_t>;

struct ScriptedPeer {
    std::deque<Bytes> replies;
    std::vector<Bytes> writes;
    std::vector<int> readCapacities;
    std::vector<int> readTimeouts;

    void reply(Bytes bytes) { replies.push_back(std::move(bytes)); }
    void silence(int times = 1) {
        for (int i = 0; i < times; ++i) replies.emplace_back();
    }
    int write(const uint8_t* data, int length);
    int read(uint8_t* buffer, int capacity, int timeoutMs);
};

// Frames as the programmer sends them.
Bytes commandReply(uint16_t code, uint16_t extra = 0, uint16_t command = 1);
Bytes blockAck(uint16_t code, uint16_t extra, uint32_t counter, uint16_t length = 12);
Bytes blockFrame(uint16_t code, const Bytes& payload, uint32_t counter);
Bytes commandFrame(uint16_t command, uint16_t parameter, uint16_t extra = 0);

// A ProgrammerLink over a ScriptedPeer with a data source for nextChunk, a
// sink for storeChunk and a record of every notification.
struct ScriptedLink {
    ScriptedLink();
    ScriptedLink(const ScriptedLink&) = delete;
    ScriptedLink& operator=(const ScriptedLink&) = delete;

    // Sets the data handed out by nextChunk and the announced length.
    void setSource(Bytes data, uint32_t announced);
    void setSource(Bytes data) {
        auto n = uint32_t(data.size());
        setSource(std::move(data), n);
    }

    struct Note {
        int kind;
        uint32_t value;
        bool operator==(const Note&) const = default;
    };

    ScriptedPeer peer;
    Bytes source;
    int32_t position = 0;
    std::vector<int> chunkMaximums;  // the maximum of every nextChunk call
    Bytes stored;
    bool storeFails = false;
    int totalAnswer = 253;  // notify's answer to NotifyTotal
    std::vector<Note> notes;
    int finishCalls = 0;
    ProgrammerLink link;
};

// A device node whose record starts with the identification and reads and
// writes through a ScriptedPeer.
struct ScriptedDevice {
    uint8_t deviceId[16] = {};
    ScriptedPeer* peer = nullptr;
    int present = 1;
    int closeCalls = 0;
    int freed = 0;  // nodes of this device given back with freeScriptedNodes
};

DevNode* makeScriptedNode(ScriptedDevice* device);
// FreeDevList stand-in: closes, counts and frees nodes made by makeScriptedNode.
void freeScriptedNodes(DevNode* head);

}  // namespace bx::link::test
