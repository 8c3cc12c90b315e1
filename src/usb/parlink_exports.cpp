// The exported entry points of libParlink.so: device paths by family and
// index, the list of opened programmers, keeping one node, freeing a list.
#include <cstring>

#include "usb/device_family.h"
#include "usb/last_problem.h"
#include "usb/parlink.h"

extern "C" {
const ParlinkGuid PARLINK_GUID_PATH = {
    0xC879181A, 0xE914, 0x4A5C, {0x89, 0xB8, 0x0D, 0x3D, 0xAD, 0x3E, 0x72, 0xC2}};
const ParlinkGuid PARLINK_GUID_USB = {
    0x9F543223, 0xCEDE, 0x4FA3, {0xB3, 0x76, 0xA2, 0x5C, 0xE9, 0xA3, 0x0E, 0x74}};
}

namespace bx::usb {

namespace {

// GetOnlineDevList walks this array in order and stops at the first family that lists any device,
// so the path family shadows USB.
const DeviceFamily* const kFamilies[] = {&kPathFamily, &kUsbFamily};  // probing order

bool sameGuid(const ParlinkGuid& a, const ParlinkGuid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// A null guid yields null, which BXOpenDevice reports as ListBadFamily.
const DeviceFamily* familyOfGuid(const ParlinkGuid* guid) {
    if (!guid) return nullptr;
    for (const DeviceFamily* f : kFamilies)
        if (sameGuid(*guid, *f->guid)) return f;
    return nullptr;
}

// Maps DevNode.kind back to the family whose freeRecord owns the record; an unknown kind yields
// null and the record is then not freed.
const DeviceFamily* familyOfKind(int kind) {
    for (const DeviceFamily* f : kFamilies)
        if (f->kind == kind) return f;
    return nullptr;
}

// Closes a node's device and frees node and record.
void disposeNode(DevNode* node) {
    // close runs before freeRecord: close shuts the device, and freeRecord only deletes the
    // record.
    if (node->close) node->close(node->record);
    if (const DeviceFamily* f = familyOfKind(node->kind))
        if (node->record) f->freeRecord(node->record);
    delete node;
}

}  // namespace

}  // namespace bx::usb

using namespace bx::usb;

extern "C" int BXOpenDevice(const ParlinkGuid* guid, char* path, int index) {
    const DeviceFamily* family = familyOfGuid(guid);
    if (!family || !path) return ListBadFamily;
    DeviceListing listing;
    // Each call lists the family afresh, so index refers to the devices present now, not to any
    // earlier call.
    family->list(listing);
    if (listing.status != ListOk) return listing.status;
    if (index < 0 || size_t(index) >= listing.paths.size()) return ListNoIndex;
    const std::string& found = listing.paths[size_t(index)];
    // The path and its NUL must fit kMaxDevicePath: 511 characters copy, 512 give ListPathTooLong.
    if (found.size() >= size_t(kMaxDevicePath)) return ListPathTooLong;
    std::memcpy(path, found.c_str(), found.size() + 1);
    return ListOk;
}

extern "C" int GetOnlineDevList(DevNode** head) {
    if (!head) return 0;
    *head = nullptr;
    // Cleared first so ParlinkLastProblem describes only what this call left out.
    clearProblems();
    // Only one family per call: the first that has a device at all.
    for (const DeviceFamily* family : kFamilies) {
        DeviceListing listing;
        family->list(listing);
        // A family that cannot list or has no device is skipped; one that lists paths but opens
        // none still ends the call with 0.
        if (listing.status != ListOk || listing.paths.empty()) continue;
        int count = 0;
        // tail points at the link to fill next, so nodes stay in listing order and skipped devices
        // leave no gap.
        DevNode** tail = head;
        for (const std::string& path : listing.paths) {
            auto* node = new DevNode{};
            std::string why;
            if (path.size() >= size_t(kMaxDevicePath) || !family->open(listing, path, node, &why)) {
                // An empty reason means the device went away or its path was too long; neither is
                // reported.
                if (!why.empty()) addProblem(why);
                delete node;
                continue;
            }
            *tail = node;
            tail = &node->next;
            ++count;
        }
        return count;
    }
    return 0;
}

extern "C" DevNode* GetDevFromDevList(DevNode* head, int index) {
    int count = 0;
    for (DevNode* n = head; n; n = n->next) ++count;
    // Out of range returns null with the list untouched, so the caller still owns every node.
    if (index < 0 || index >= count) return nullptr;
    DevNode* kept = nullptr;
    int i = 0;
    for (DevNode* n = head; n;) {
        // next is read before disposeNode deletes n.
        DevNode* next = n->next;
        if (i++ == index) {
            kept = n;
            // The kept node is cut loose so it no longer points at freed nodes.
            kept->next = nullptr;
        } else {
            disposeNode(n);
        }
        n = next;
    }
    return kept;
}

extern "C" void FreeDevList(DevNode* head) {
    while (head) {
        DevNode* next = head->next;
        disposeNode(head);
        head = next;
    }
}
