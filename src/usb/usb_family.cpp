// Kind 2, USB through libusb-1.0: devices whose vendor:product id is
// configured (usb_ids.h). Bulk OUT 0x02 and IN 0x81, identification from
// string descriptor 3, presence by a GET_STATUS request.
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "usb/device_family.h"
#include "usb/pending_data.h"
#include "usb/usb_ids.h"

namespace bx::usb {

namespace {

// Bulk endpoint addresses; bit 7 set marks the IN direction.
constexpr unsigned char kEndpointOut = 0x02;
constexpr unsigned char kEndpointIn = 0x81;
constexpr unsigned kWriteTimeoutMs = 1000;
constexpr unsigned kControlTimeoutMs = 1000;
constexpr int kIdLength = 16;
// usbRead never asks the device for less than this, so a whole transfer fits.
constexpr int kMinInTransfer = 4096;

// One libusb context, shared by a listing and the devices opened from it; it
// ends when the last of them is gone.
struct UsbSession {
    libusb_context* context = nullptr;
    // libusb_exit runs only when the last shared owner, the listing or an opened record, lets go.
    ~UsbSession() {
        if (context) libusb_exit(context);
    }
};

struct UsbRecord {
    // The identification bytes usbIdentify copies from string descriptor 3.
    uint8_t deviceId[kIdLength] = {};  // always first: callers copy it from here
    std::shared_ptr<UsbSession> session;
    libusb_device_handle* handle = nullptr;
    int interfaceNumber = 0;
    // Tells usbClose whether the interface must be released.
    bool claimed = false;
    // Stays 64 when findInterface finds no IN 0x81 endpoint.
    int inPacketSize = 64;  // wMaxPacketSize of IN 0x81
    PendingData pending;
    // Receives the oversized transfer usbRead asks for when the caller's buffer is not used
    // directly.
    std::vector<uint8_t> scratch;
};

std::string nodePath(libusb_device* device) {
    char path[64];
    // Bus and address padded to three digits, e.g. bus 1, address 7 gives /dev/bus/usb/001/007;
    // openUsb matches devices by this text.
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(device),
                  libusb_get_device_address(device));
    return path;
}

bool isProgrammer(libusb_device* device, const std::vector<UsbId>& ids, UsbId* which) {
    libusb_device_descriptor d;
    if (libusb_get_device_descriptor(device, &d) != 0) return false;
    UsbId id{d.idVendor, d.idProduct};
    // Only vendor:product pairs in the configured list count; the matched pair goes to which for
    // messages.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return false;
    if (which) *which = id;
    return true;
}

void listUsb(DeviceListing& out) {
    const std::vector<UsbId> ids = configuredUsbIds();
    // An empty list leaves status ListOk and no paths, so GetOnlineDevList moves on.
    if (ids.empty()) return;  // nothing is a programmer
    auto session = std::make_shared<UsbSession>();
    if (libusb_init(&session->context) != 0) {
        session->context = nullptr;
        out.status = ListUnavailable;
        return;
    }
    libusb_device** devices = nullptr;
    ssize_t count = libusb_get_device_list(session->context, &devices);
    // Returning here drops the only reference to session, and its destructor calls libusb_exit.
    if (count < 0) {
        out.status = ListNoSet;
        return;
    }
    for (ssize_t i = 0; i < count; ++i)
        if (isProgrammer(devices[i], ids, nullptr)) out.paths.push_back(nodePath(devices[i]));
    // The 1 unreferences every device; openUsb enumerates again rather than keeping these.
    libusb_free_device_list(devices, 1);
    std::sort(out.paths.begin(), out.paths.end());
    // Stored so openUsb can reuse this context; opened records then share it.
    out.session = session;
}

// The interface holding both bulk endpoints (0 when the descriptors do not
// tell) and the IN endpoint's packet size.
void findInterface(libusb_device* device, int* number, int* inPacketSize) {
    libusb_config_descriptor* config = nullptr;
    // Falls back to configuration 0 when the active one cannot be read; if both fail, the defaults
    // stay.
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0)
        return;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& itf = config->interface[i];
        if (itf.num_altsetting < 1) continue;
        // Only the first alternate setting of each interface is examined.
        const libusb_interface_descriptor& alt = itf.altsetting[0];
        bool in = false, out = false;
        int packet = 0;
        for (int e = 0; e < alt.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = alt.endpoint[e];
            if (ep.bEndpointAddress == kEndpointIn) {
                in = true;
                // Bits 0 to 10 hold the packet size; the upper bits, per the USB standard, carry
                // extra transactions per microframe.
                packet = ep.wMaxPacketSize & 0x7FF;
            }
            if (ep.bEndpointAddress == kEndpointOut) out = true;
        }
        // The first interface holding both endpoints wins, and later interfaces are not looked at.
        if (in && out) {
            *number = alt.bInterfaceNumber;
            if (packet > 0) *inPacketSize = packet;
            break;
        }
    }
    libusb_free_config_descriptor(config);
}

int usbWrite(void* record, const uint8_t* data, int length) {
    auto* rec = static_cast<UsbRecord*>(record);
    if (!rec || !rec->handle || length < 0) return 0;
    int done = 0;
    libusb_bulk_transfer(rec->handle, kEndpointOut, const_cast<uint8_t*>(data), length, &done,
                         kWriteTimeoutMs);
    // Bytes the device accepted, which may be fewer than length after a time-out or an error,
    // whose code is not passed on.
    return done;
}

// A read takes one whole transfer of the device (which ends with a short
// packet), however few bytes the caller asks for: at least kMinInTransfer
// bytes in whole packets are requested. What the caller did not ask for stays
// pending for the next read, so a reply read in pieces arrives complete and
// nothing the device sent is lost.
int usbRead(void* record, uint8_t* buffer, int length, int timeoutMs) {
    auto* rec = static_cast<UsbRecord*>(record);
    if (!rec || !rec->handle || !buffer || length <= 0) return 0;
    if (!rec->pending.empty()) return rec->pending.take(buffer, length);
    const int packet = rec->inPacketSize;
    // Rounded up to whole packets: length 10 and packet 64 give 4096; length 5000 and packet 512
    // give 5120.
    const int ask = (std::max(length, kMinInTransfer) + packet - 1) / packet * packet;
    uint8_t* target = buffer;
    // When length is already a whole number of packets of at least 4096, the transfer lands
    // straight in the caller's buffer.
    if (ask != length) {
        rec->scratch.resize(size_t(ask));
        target = rec->scratch.data();
    }
    int got = 0;
    // libusb waits for ever on 0; a transfer that times out is cancelled
    // before libusb_bulk_transfer returns, so nothing stays pending.
    unsigned timeout = timeoutMs > 0 ? unsigned(timeoutMs) : 1;
    libusb_bulk_transfer(rec->handle, kEndpointIn, target, ask, &got, timeout);
    if (got <= 0) return 0;
    if (target == buffer) return got;
    int n = std::min(got, length);
    std::memcpy(buffer, target, size_t(n));
    // The surplus is kept as one message for later reads; push drops a zero-length rest.
    rec->pending.push(target + n, size_t(got - n));
    return n;
}

int usbIdentify(void* record, uint8_t* out) {
    auto* rec = static_cast<UsbRecord*>(record);
    if (!rec || !rec->handle) return 0;
    // Two header bytes (length and type) plus 30 more; a reply under 18 bytes cannot hold the
    // 16-byte identification.
    unsigned char descriptor[2 + 2 * 8 + 16] = {};  // 32 bytes
    // Language ID 0x0409, English (United States).
    int n = libusb_get_string_descriptor(rec->handle, 3, 0x0409, descriptor, 32);
    if (n < 2 + kIdLength) return 0;
    // The 16 bytes after the header are copied as they come, without converting the descriptor's
    // UTF-16 text.
    std::memcpy(rec->deviceId, descriptor + 2, kIdLength);
    if (out) std::memcpy(out, rec->deviceId, kIdLength);
    return 1;
}

int usbCheck(void* record) {
    auto* rec = static_cast<UsbRecord*>(record);
    if (!rec || !rec->handle) return 0;
    unsigned char status[2];
    // A standard GET_STATUS to the device must answer exactly 2 bytes; anything else counts as
    // absent.
    int n = libusb_control_transfer(rec->handle,
                                    uint8_t(LIBUSB_ENDPOINT_IN) |
                                        uint8_t(LIBUSB_REQUEST_TYPE_STANDARD) |
                                        uint8_t(LIBUSB_RECIPIENT_DEVICE),
                                    LIBUSB_REQUEST_GET_STATUS, 0, 0, status, 2, kControlTimeoutMs);
    return n == 2 ? 1 : 0;
}

void usbClose(void* record) {
    auto* rec = static_cast<UsbRecord*>(record);
    if (!rec) return;
    if (rec->handle) {
        // The interface is released before the handle closes, and the session goes last so
        // libusb_exit cannot run under an open handle.
        if (rec->claimed) libusb_release_interface(rec->handle, rec->interfaceNumber);
        libusb_close(rec->handle);
    }
    rec->handle = nullptr;
    rec->claimed = false;
    rec->pending.clear();
    rec->session.reset();
}

void freeUsbRecord(void* record) {
    delete static_cast<UsbRecord*>(record);
}

std::string openFailure(const std::string& path, const UsbId& id, int error) {
    std::string text = "USB programmer " + formatUsbId(id) + " at " + path + ": ";
    switch (error) {
        case LIBUSB_ERROR_ACCESS:
            return text + "permission denied; install the udev rule (braxo-cli udev-rule --help)";
        case LIBUSB_ERROR_BUSY:
            return text + "in use by another program";
        default:
            return text + "cannot be opened (" + libusb_strerror(libusb_error(error)) + ")";
    }
}

bool openUsb(const DeviceListing& listing, const std::string& path, DevNode* node,
             std::string* why) {
    why->clear();
    // Assumes the listing came from listUsb; a listing without a live context opens nothing.
    auto session = std::static_pointer_cast<UsbSession>(listing.session);
    if (!session || !session->context) return false;
    libusb_device** devices = nullptr;
    // The listing kept only paths, so the device is found again by path in the same context.
    ssize_t count = libusb_get_device_list(session->context, &devices);
    if (count < 0) return false;
    libusb_device* device = nullptr;
    for (ssize_t i = 0; i < count && !device; ++i)
        if (nodePath(devices[i]) == path) device = libusb_ref_device(devices[i]);
    libusb_free_device_list(devices, 1);
    if (!device) return false;  // gone meanwhile

    UsbId id;
    // The result is not checked; id only labels the messages below.
    isProgrammer(device, configuredUsbIds(), &id);
    auto* rec = new UsbRecord;
    rec->session = session;
    // Read from descriptors before opening; on failure the defaults 0 and 64 stay.
    findInterface(device, &rec->interfaceNumber, &rec->inPacketSize);
    int error = libusb_open(device, &rec->handle);
    // The open handle keeps its own reference to the device, so this one can go.
    libusb_unref_device(device);
    if (error == 0) {
        // Lets libusb detach a kernel driver bound to the interface when claiming it and reattach
        // it on release.
        libusb_set_auto_detach_kernel_driver(rec->handle, 1);
        error = libusb_claim_interface(rec->handle, rec->interfaceNumber);
        rec->claimed = error == 0;
    }
    if (error == 0 && !usbIdentify(rec, nullptr)) {
        *why = "USB programmer " + formatUsbId(id) + " at " + path +
               ": no answer to the identification request";
        // A positive code no libusb call returns, set only so the cleanup below runs.
        error = 1;
    } else if (error != 0 && error != LIBUSB_ERROR_NO_DEVICE) {
        *why = openFailure(path, id, error);
    }
    if (error != 0) {
        // Releases the interface if claimed, closes any handle and drops this record's hold on the
        // session.
        usbClose(rec);
        delete rec;
        return false;
    }
    node->record = rec;
    node->write = usbWrite;
    node->read = usbRead;
    node->check = usbCheck;
    node->identify = usbIdentify;
    node->close = usbClose;
    node->kind = PARLINK_KIND_USB;
    return true;
}

}  // namespace

// Read through the family table in parlink_exports.cpp, which lists this family second.
const DeviceFamily kUsbFamily = {PARLINK_KIND_USB, &PARLINK_GUID_USB, listUsb, openUsb,
                                 freeUsbRecord};

}  // namespace bx::usb
