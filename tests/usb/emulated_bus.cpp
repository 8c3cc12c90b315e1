/*
 * Emulates a USB bus with umockdev so tests can open real /dev/bus/usb nodes backed by
 * sim::ProgrammerCore instances. Each plugged device gets a sysfs record and descriptors, plus an
 * ioctl handler that answers usbdevfs requests. Bulk OUT data goes to the core, whose replies are
 * queued with a due time and copied into pending IN URBs when the client reaps. State keeps
 * devices and handlers under one mutex and testbed calls under a second, never taken while holding
 * the first. A bus thread does the unplugging and replugging: leave marks a device gone, the
 * thread removes its sysfs entry, and after awayMs it reappears at a fresh address.
 */
#include "emulated_bus.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace bx::usb::test {

namespace {

// Reported for USBDEVFS_GET_CAPABILITIES.
constexpr uint32_t kCapabilities =
    USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER;
// These must match the endpoint addresses in kDescriptors, since submit routes bulk URBs by
// comparing against them.
constexpr uint8_t kEndpointOut = 0x02;
constexpr uint8_t kEndpointIn = 0x81;

// Device and configuration descriptors: one interface with bulk IN 0x81 and
// bulk OUT 0x02 of 64-byte packets (full speed).
const char kDescriptors[] =
    "120100020000004009120100000101020301"  // device
    "090220000101008032"                    // configuration
    "0904000002ff000000"                    // interface
    "07058102400000"                        // bulk IN 0x81
    "07050202400000";                       // bulk OUT 0x02

// Builds the umockdev record for one appearance; the address appears in the sysfs path, node name,
// DEVNUM and devnum, so address 2 gives 1-2 and /dev/bus/usb/001/002. Attribute values end in an
// escaped newline as sysfs files do.
std::string description(int address) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "P: /devices/pci0000:00/0000:00:14.0/usb1/1-%d\n"
                  "N: bus/usb/001/%03d\n"
                  "E: DEVNAME=/dev/bus/usb/001/%03d\n"
                  "E: DEVTYPE=usb_device\n"
                  "E: DRIVER=usb\n"
                  "E: SUBSYSTEM=usb\n"
                  "E: BUSNUM=001\n"
                  "E: DEVNUM=%03d\n"
                  "E: PRODUCT=%x/%x/100\n"
                  "A: busnum=1\\n\n"
                  "A: devnum=%d\\n\n"
                  "A: bConfigurationValue=1\\n\n"
                  "A: speed=12\\n\n"
                  "A: idVendor=%04x\\n\n"
                  "A: idProduct=%04x\\n\n"
                  "H: descriptors=%s\n",
                  address, address, address, address, kTestVendor, kTestProduct, address,
                  kTestVendor, kTestProduct, kDescriptors);
    return text;
}

// Must match DEVNAME in description, for example address 5 gives /dev/bus/usb/001/005.
std::string devNode(int address) {
    char text[64];
    std::snprintf(text, sizeof text, "/dev/bus/usb/001/%03d", address);
    return text;
}

// The P: path of description under /sys, used to remove the device again.
std::string sysPath(int address) {
    return "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(address);
}

// bLength counts the two header bytes, so the two-byte language list becomes {4, 3, 0x09, 0x04}.
std::vector<uint8_t> stringDescriptor(const uint8_t* raw, size_t length) {
    std::vector<uint8_t> d(2 + length);
    d[0] = uint8_t(d.size());
    d[1] = 3;
    std::memcpy(d.data() + 2, raw, length);
    return d;
}

// A submitted URB kept until reaped, discarded or dropped; its data reference is released by
// whichever of those ends it.
struct Urb {
    UMockdevIoctlData* data = nullptr;  // the client's usbdevfs_urb, resolved (one reference)
    UMockdevIoctlClient* client = nullptr;
    usbdevfs_urb* urb() const { return reinterpret_cast<usbdevfs_urb*>(data->data); }
};

struct Device {
    explicit Device(const sim::ProgrammerConfig& c) : core(c) {}
    sim::ProgrammerCore core;
    // Zero until the first appearance; appear uses that to tell a first plug from a rejoin.
    int address = 0;  // of the current appearance on bus 1
    bool present = false;
    bool unplugDue = false;  // left the bus; the testbed still shows it
    // The bus thread sets this to UINT64_MAX once it takes a replug, so the same return is never
    // scheduled twice, even if appear fails.
    uint64_t returnAt = 0;   // when off the bus: when it comes back
    // Set when the core asks to restart; the device leaves once every queued reply has gone out.
    bool leaveWhenSent = false;
    UMockdevIoctlClient* claimedBy = nullptr;
    struct Message {
        uint64_t due;
        std::vector<uint8_t> bytes;
    };
    // takenOfFront counts the bytes of the front message already copied into IN URBs.
    std::deque<Message> toHost;
    size_t takenOfFront = 0;
    std::deque<Urb> waitingIn;  // IN transfers the device has not answered yet
    std::deque<Urb> done;       // transfers waiting to be reaped
};

}  // namespace

// A substring match on LD_PRELOAD; without the preload the testbed cannot intercept device access.
bool umockdevPreloaded() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "libumockdev-preload");
}

struct EmulatedBus::State {
    // One appearance of a device on the bus: the ioctl handler of its node.
    struct Handler {
        State* state;
        int index;
        int address;
        // The ioctl handler attached to this appearance's node, released only in EmulatedBus's
        // destructor.
        UMockdevIoctlBase* base;
    };

    UMockdevTestbed* testbed = nullptr;
    std::mutex testbedMutex;  // testbed calls, never taken while holding mutex
    mutable std::mutex mutex;
    std::condition_variable busChanged;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<std::unique_ptr<Handler>> handlers;
    // Addresses only grow, so a node from an earlier appearance never matches the current address
    // and answers as gone.
    int nextAddress = 2;
    bool stopping = false;
    std::thread busThread;

    // A null client drops every URB, which the destructor uses.
    static void drop(std::deque<Urb>& urbs, UMockdevIoctlClient* client = nullptr) {
        for (auto it = urbs.begin(); it != urbs.end();) {
            if (client && it->client != client) {
                ++it;
                continue;
            }
            g_object_unref(it->data);
            it = urbs.erase(it);
        }
    }

    // Off the bus now; the bus thread unplugs it and plugs it in again later.
    void leave(Device& d, uint32_t awayMs) {
        // Any claim and all undelivered replies are lost with the device.
        d.present = false;
        d.unplugDue = true;
        d.returnAt = steadyTickMs() + awayMs;
        d.leaveWhenSent = false;
        d.claimedBy = nullptr;
        d.toHost.clear();
        d.takenOfFront = 0;
        // Transfers in flight end as on a real unplug: reaped with -ESHUTDOWN,
        // after which reaping reports the device gone.
        for (Urb& u : d.waitingIn) {
            // These go to done so the client can still reap them; once done is empty, reap on the
            // old handler answers ENODEV because here is false.
            u.urb()->status = -ESHUTDOWN;
            u.urb()->actual_length = 0;
            d.done.push_back(u);
        }
        d.waitingIn.clear();
        // Wakes the bus thread so the unplug happens now rather than after its timed wait.
        busChanged.notify_all();
    }

    // Plugs device index in at a new address (called without mutex).
    void appear(int index) {
        // The handler is registered before the node is attached, so an ioctl arriving at once
        // already finds its state.
        Handler* h;
        {
            std::lock_guard lock(mutex);
            handlers.push_back(std::make_unique<Handler>(
                Handler{this, index, nextAddress++, umockdev_ioctl_base_new()}));
            h = handlers.back().get();
            g_signal_connect(h->base, "handle-ioctl", G_CALLBACK(onIoctl), h);
            g_signal_connect(h->base, "client-vanished", G_CALLBACK(onVanished), h);
        }
        {
            std::lock_guard lock(testbedMutex);
            GError* error = nullptr;
            if (!umockdev_testbed_attach_ioctl(testbed, devNode(h->address).c_str(), h->base,
                                               &error) ||
                !umockdev_testbed_add_from_string(testbed, description(h->address).c_str(),
                                                  &error)) {
                std::fprintf(stderr, "emulated bus: %s\n", error ? error->message : "?");
                if (error) g_error_free(error);
                // On failure the device stays absent, and no later pass retries it.
                return;
            }
        }
        std::lock_guard lock(mutex);
        Device& d = *devices[size_t(index)];
        // The core hears of a rejoin only when an earlier address existed and differs.
        if (d.address != 0 && d.address != h->address) d.core.rejoin();
        d.address = h->address;
        d.present = true;
        d.core.connectionOpened();
    }

    // Collects work under mutex, then drops it because appear takes testbedMutex and mutex itself.
    // With nothing to do it sleeps until the nearest return or for at most one second; for
    // example, a returnAt of now+250 gives a 250 ms wait unless notified.
    void runBus() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            std::vector<std::string> unplug;
            std::vector<int> replug;
            uint64_t now = steadyTickMs(), next = now + 1000;
            for (size_t i = 0; i < devices.size(); ++i) {
                Device& d = *devices[i];
                if (d.unplugDue) {
                    unplug.push_back(sysPath(d.address));
                    d.unplugDue = false;
                }
                if (!d.present && !d.unplugDue && d.address != 0) {
                    if (d.returnAt <= now)
                        replug.push_back(int(i));
                    else
                        next = std::min(next, d.returnAt);
                }
            }
            if (unplug.empty() && replug.empty()) {
                busChanged.wait_for(lock, std::chrono::milliseconds(next - now));
                continue;
            }
            for (int i : replug) devices[size_t(i)]->returnAt = UINT64_MAX;
            lock.unlock();
            for (const std::string& path : unplug) {
                std::lock_guard t(testbedMutex);
                umockdev_testbed_remove_device(testbed, path.c_str());
            }
            for (int i : replug) appear(i);
            lock.lock();
        }
    }

    // Hands the due replies to the waiting IN transfers, one transfer per
    // reply or per piece of it as long as the transfer is.
    void answerIn(Device& d) {
        // A 100-byte reply against 64-byte IN buffers fills one URB with 64 bytes (takenOfFront
        // becomes 64), then the next with 36, and the message is popped.
        const uint64_t now = steadyTickMs();
        while (!d.waitingIn.empty() && !d.toHost.empty() && d.toHost.front().due <= now) {
            Urb u = d.waitingIn.front();
            d.waitingIn.pop_front();
            const std::vector<uint8_t>& message = d.toHost.front().bytes;
            usbdevfs_urb* urb = u.urb();
            size_t n = std::min(size_t(urb->buffer_length), message.size() - d.takenOfFront);
            std::memcpy(urb->buffer, message.data() + d.takenOfFront, n);
            urb->actual_length = int(n);
            urb->status = 0;
            d.takenOfFront += n;
            if (d.takenOfFront == message.size()) {
                d.toHost.pop_front();
                d.takenOfFront = 0;
            }
            d.done.push_back(u);
        }
        // A restart leaves only after the final reply has been handed to an IN URB, so the host
        // sees it before the unplug.
        if (d.leaveWhenSent && d.toHost.empty()) leave(d, d.core.config().awayMs);
    }

    // The first 8 buffer bytes are the setup packet, and reply data goes after them. String
    // descriptor requests (0x80, 6, high byte 3) return the language list for index 0, the core's
    // identity for index 3 and a fixed name otherwise. GET_STATUS returns two zero bytes, and
    // anything else stalls with -EPIPE.
    void control(Device& d, usbdevfs_urb* urb) {
        auto* bytes = static_cast<uint8_t*>(urb->buffer);
        const uint8_t requestType = bytes[0], request = bytes[1];
        const uint16_t value = uint16_t(bytes[2] | bytes[3] << 8);
        const uint16_t wanted = uint16_t(bytes[6] | bytes[7] << 8);
        std::vector<uint8_t> reply;
        if (requestType == 0x80 && request == 6 && value >> 8 == 3) {
            uint8_t id[sim::kIdentityLength];
            d.core.identity(id);
            static const uint8_t languages[] = {0x09, 0x04};
            static const uint8_t name[] = {'B', 0, 'X', 0};
            switch (value & 0xFF) {
                case 0:
                    reply = stringDescriptor(languages, sizeof languages);
                    break;
                case 3:
                    reply = stringDescriptor(id, sizeof id);
                    break;
                default:
                    reply = stringDescriptor(name, sizeof name);
                    break;
            }
        } else if (requestType == 0x80 && request == 0) {
            reply = {0, 0};  // GET_STATUS
        } else {
            urb->status = -EPIPE;
            return;
        }
        // The length is capped by the reply, by wLength and by the room after the setup packet.
        size_t n = std::min({reply.size(), size_t(wanted), size_t(urb->buffer_length - 8)});
        std::memcpy(bytes + 8, reply.data(), n);
        urb->actual_length = int(n);
        urb->status = 0;
    }

    // The URB struct is resolved and then its buffer pointer, so urb->buffer can be read and
    // written here. Submission always completes at once; results appear only through reap. The
    // buffer reference is released at the end, and the URB reference is kept in Urb.
    void submit(Device& d, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        UMockdevIoctlData* data =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        if (!data) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
        auto* urb = reinterpret_cast<usbdevfs_urb*>(data->data);
        UMockdevIoctlData* buffer = nullptr;
        if (urb->buffer_length > 0)
            buffer = umockdev_ioctl_data_resolve(data, offsetof(usbdevfs_urb, buffer),
                                                 size_t(urb->buffer_length), nullptr);
        urb->actual_length = 0;
        urb->status = 0;
        Urb u{data, client};
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL && urb->buffer_length >= 8) {
            control(d, urb);
            d.done.push_back(u);
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == kEndpointOut) {
            const auto* bytes = static_cast<const uint8_t*>(urb->buffer);
            // The core takes the whole OUT buffer, which is reported as fully sent.
            sim::CoreOutput out = d.core.handle(bytes, size_t(urb->buffer_length), steadyTickMs());
            urb->actual_length = urb->buffer_length;
            d.done.push_back(u);
            // This URB itself ends with -ESHUTDOWN, the same as the in-flight IN transfers in
            // leave.
            if (out.action == sim::CoreOutput::Disconnect) {
                // A device that drops off in the middle: gone, back later.
                urb->status = -ESHUTDOWN;
                urb->actual_length = 0;
                leave(d, d.core.config().awayMs);
            } else {
                // All replies from one OUT share a due time, so out.delayMs delays the whole
                // answer.
                const uint64_t due = steadyTickMs() + out.delayMs;
                for (auto& r : out.replies) d.toHost.push_back({due, std::move(r)});
                if (out.action == sim::CoreOutput::Restart) d.leaveWhenSent = true;
            }
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == kEndpointIn) {
            // IN URBs wait here until a reap finds a reply due.
            d.waitingIn.push_back(u);
        } else {
            urb->status = -EPIPE;
            d.done.push_back(u);
        }
        if (buffer) g_object_unref(buffer);
        umockdev_ioctl_client_complete(client, 0, 0);
    }

    // Both reap requests answer at once. Due replies are first moved into waiting INs if this
    // appearance is current. Only this client's finished URBs are returned, oldest first; with
    // none, the answer is EAGAIN while present and ENODEV once gone. The client's URB address goes
    // into its pointer slot.
    void reap(Device& d, bool here, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        if (here) answerIn(d);
        auto it = std::find_if(d.done.begin(), d.done.end(),
                               [&](const Urb& u) { return u.client == client; });
        if (it == d.done.end()) {
            umockdev_ioctl_client_complete(client, -1, here ? EAGAIN : ENODEV);
            return;
        }
        Urb u = *it;
        d.done.erase(it);
        UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
        umockdev_ioctl_data_set_ptr(slot, 0, u.data);
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(slot);
        g_object_unref(u.data);
    }

    // The argument holds the client's URB address, matched against client_addr. Only a
    // still-waiting IN URB can be discarded; it is finished with -ENOENT so a later reap returns
    // it.
    void discard(Device& d, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        const auto address = gulong(*reinterpret_cast<void**>(arg->data));
        auto it = std::find_if(d.waitingIn.begin(), d.waitingIn.end(), [&](const Urb& u) {
            return u.client == client && u.data->client_addr == address;
        });
        if (it == d.waitingIn.end()) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return;
        }
        it->urb()->status = -ENOENT;
        it->urb()->actual_length = 0;
        d.done.push_back(*it);
        d.waitingIn.erase(it);
        umockdev_ioctl_client_complete(client, 0, 0);
    }

    gboolean handle(Handler& h, UMockdevIoctlClient* client) {
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        std::lock_guard lock(mutex);
        Device& d = *devices[size_t(h.index)];
        // False for a node of an earlier appearance or while the device is off the bus.
        const bool here = d.present && d.address == h.address;
        auto finish = [&](int error) {
            umockdev_ioctl_client_complete(client, error ? -1 : 0, error);
        };
        switch (request) {
            case USBDEVFS_GET_CAPABILITIES: {
                UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, 4, nullptr);
                if (caps) {
                    *reinterpret_cast<uint32_t*>(caps->data) = kCapabilities;
                    g_object_unref(caps);
                }
                finish(0);
                break;
            }
            case USBDEVFS_CLAIMINTERFACE:
            case USBDEVFS_DISCONNECT_CLAIM:
                // The refuseOpen fault or another client's claim both give EBUSY; the same client
                // may claim again.
                if (!here) {
                    finish(ENODEV);
                } else if (d.core.config().faults.refuseOpen ||
                           (d.claimedBy && d.claimedBy != client)) {
                    finish(EBUSY);
                } else {
                    d.claimedBy = client;
                    finish(0);
                }
                break;
            case USBDEVFS_RELEASEINTERFACE:
                if (d.claimedBy == client) d.claimedBy = nullptr;
                finish(0);
                break;
            case USBDEVFS_SETINTERFACE:
            case USBDEVFS_SETCONFIGURATION:
            case USBDEVFS_CLEAR_HALT:
            case USBDEVFS_RESETEP:
            case USBDEVFS_RESET:
                finish(here ? 0 : ENODEV);
                break;
            case USBDEVFS_GETDRIVER:
            case USBDEVFS_IOCTL:
                // Reports that no kernel driver is bound.
                finish(ENODATA);  // no kernel driver bound
                break;
            case USBDEVFS_SUBMITURB:
                if (!here)
                    finish(ENODEV);
                else
                    submit(d, client, arg);
                break;
            case USBDEVFS_REAPURB:
            case USBDEVFS_REAPURBNDELAY:
                reap(d, here, client, arg);
                break;
            case USBDEVFS_DISCARDURB:
                discard(d, client, arg);
                break;
            default:
                std::fprintf(stderr, "emulated bus: unhandled request 0x%lx\n", request);
                // Returning FALSE leaves an unknown request unhandled by this handler.
                return FALSE;
        }
        return TRUE;
    }

    // When a client closes, its claim is released and its URBs are unreferenced, so another client
    // can claim the device.
    void vanished(Handler& h, UMockdevIoctlClient* client) {
        std::lock_guard lock(mutex);
        Device& d = *devices[size_t(h.index)];
        if (d.claimedBy == client) d.claimedBy = nullptr;
        drop(d.waitingIn, client);
        drop(d.done, client);
    }

    // GLib signal trampolines; data is the Handler registered in appear, which lives until the
    // destructor.
    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        auto* h = static_cast<Handler*>(data);
        return h->state->handle(*h, client);
    }
    static void onVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        auto* h = static_cast<Handler*>(data);
        h->state->vanished(*h, client);
    }
};

// The thread holds the raw State pointer; this is valid because the destructor joins it before
// state_ is destroyed.
EmulatedBus::EmulatedBus() : state_(std::make_unique<State>()) {
    state_->testbed = umockdev_testbed_new();
    state_->busThread = std::thread([s = state_.get()] { s->runBus(); });
}

// The thread is stopped first, so no appear runs while URB references, the testbed and the handler
// bases are released.
EmulatedBus::~EmulatedBus() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->busChanged.notify_all();
    }
    state_->busThread.join();
    {
        std::lock_guard lock(state_->mutex);
        for (auto& d : state_->devices) {
            State::drop(d->waitingIn);
            State::drop(d->done);
        }
    }
    g_object_unref(state_->testbed);
    for (auto& h : state_->handlers) g_object_unref(h->base);
}

// The returned index is the device's place in devices and stays valid for the bus's lifetime; the
// device is on the bus when plug returns unless attaching fails.
int EmulatedBus::plug(const sim::ProgrammerConfig& config) {
    int index;
    {
        std::lock_guard lock(state_->mutex);
        state_->devices.push_back(std::make_unique<Device>(config));
        index = int(state_->devices.size()) - 1;
    }
    state_->appear(index);
    return index;
}

int EmulatedBus::count() const {
    std::lock_guard lock(state_->mutex);
    return int(state_->devices.size());
}

// fn runs under mutex, so it must not call back into this bus; the mutex is not recursive.
void EmulatedBus::withCore(int index, const std::function<void(sim::ProgrammerCore&)>& fn) {
    std::lock_guard lock(state_->mutex);
    fn(state_->devices.at(size_t(index))->core);
}

void EmulatedBus::leaveBus(int index, uint32_t awayMs) {
    std::lock_guard lock(state_->mutex);
    Device& d = *state_->devices.at(size_t(index));
    // Does nothing if the device is already off the bus.
    if (d.present) state_->leave(d, awayMs);
}

bool EmulatedBus::onBus(int index) const {
    std::lock_guard lock(state_->mutex);
    return state_->devices.at(size_t(index))->present;
}

bool EmulatedBus::claimed(int index) const {
    std::lock_guard lock(state_->mutex);
    return state_->devices.at(size_t(index))->claimedBy != nullptr;
}

std::optional<sim::ReceivedTransfer> EmulatedBus::lastTransfer(int index) const {
    std::lock_guard lock(state_->mutex);
    return state_->devices.at(size_t(index))->core.lastTransfer();
}

}  // namespace bx::usb::test
