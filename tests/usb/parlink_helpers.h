// Small helpers of the tests that go through Parlink.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "link/frames.h"
#include "programmer_rig.h"
#include "usb/parlink.h"

namespace bx::usb::test {

using Identity = std::array<uint8_t, 16>;

// The list of one GetOnlineDevList call, freed at the end of the scope.
struct Listed {
    Listed() { count = GetOnlineDevList(&head); }
    ~Listed() { FreeDevList(head); }
    Listed(const Listed&) = delete;
    Listed& operator=(const Listed&) = delete;

    std::vector<DevNode*> nodes() const {
        std::vector<DevNode*> out;
        for (DevNode* n = head; n; n = n->next) out.push_back(n);
        return out;
    }
    // Hands the index-th node out (the list is then used up).
    DevNode* take(int index) {
        DevNode* node = GetDevFromDevList(head, index);
        if (node) head = nullptr;
        return node;
    }

    DevNode* head = nullptr;
    int count = 0;
};

inline Identity recordIdentity(const DevNode* node) {
    Identity id;
    const auto* p = static_cast<const uint8_t*>(node->record);
    std::copy(p, p + 16, id.begin());
    return id;
}

inline Identity rigIdentity(ProgrammerRig& rig, int index) {
    Identity id;
    rig.withCore(index, [&](sim::ProgrammerCore& core) { core.identity(id.data()); });
    return id;
}

inline std::vector<uint8_t> commandFrame(uint16_t command, uint16_t parameter) {
    std::vector<uint8_t> f(link::kCommandHeader);
    link::CommandFrame{8, command, parameter, 0}.write(f.data());
    return f;
}

inline const ParlinkGuid* guidOfKind(int kind) {
    return kind == PARLINK_KIND_PATH ? &PARLINK_GUID_PATH : &PARLINK_GUID_USB;
}

}  // namespace bx::usb::test
