/*
 * UsbPort forwards each operation to the attached DevNode's function pointers together with its
 * record, and gives 0 when no node is attached. attach releases the previous node first, so at
 * most one node is held.
 */
#include "link/usb_port.h"

#include <cstring>

namespace bx::link {

void UsbPort::attach(DevNode* newNode) {
    release();
    node = newNode;
    // A node without a record leaves the previous identification in place.
    if (node && node->record) std::memcpy(deviceId, node->record, kDeviceIdLength);
}

void UsbPort::release() {
    if (!node) return;
    node->close(node->record);
    if (freeDevList) freeDevList(node);
    node = nullptr;
}

int UsbPort::isPresent() const {
    return node ? node->check(node->record) : 0;
}

int UsbPort::write(const uint8_t* data, int length) {
    return node ? node->write(node->record, data, length) : 0;
}

int UsbPort::read(uint8_t* buffer, int capacity, int timeoutMs) {
    return node ? node->read(node->record, buffer, capacity, timeoutMs) : 0;
}

int UsbPort::readAll(uint8_t* buffer, int length, int timeoutMs) {
    if (!node) return 0;
    int total = 0;
    int remaining = length;
    while (remaining > 0) {
        // A reply of 84 bytes is asked for as 60 bytes, then 24.
        int ask = remaining < kReadAllPiece ? remaining : kReadAllPiece;
        int n = node->read(node->record, buffer, ask, timeoutMs);
        if (n <= 0) break;
        // Clamps a read that reports more bytes than were asked for.
        if (n > ask) n = ask;
        buffer += n;
        total += n;
        // Lowered by the amount asked for, so a short piece never makes the
        // reply run past length.
        remaining -= ask;
    }
    return total;
}

}  // namespace bx::link
