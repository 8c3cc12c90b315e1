// Kind 1, the path family: every listening programmer socket in the device
// directory. Identify, check, write, read and close over one SEQPACKET
// connection per open device (wire format in path_wire.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/brief_poll.h"
#include "platform/clock.h"
#include "usb/device_dir.h"
#include "usb/device_family.h"
#include "usb/last_problem.h"
#include "usb/path_wire.h"
#include "usb/pending_data.h"

namespace bx::usb {

namespace {

constexpr int kWriteTimeoutMs = 1000;
constexpr int kIdentifyTimeoutMs = 1000;

struct PathRecord {
    uint8_t deviceId[kWireIdLength] = {};  // always first: callers copy it from here
    int fd = -1;
    bool closed = false;        // the programmer ended the connection
    int receiveTimeoutMs = -1;  // SO_RCVTIMEO as last set
    BriefPoll poll;             // reads poll a short while before they block
    PendingData pending;
    std::vector<uint8_t> spill;  // receives the part of a message a read did not ask for
};

enum class Got { Nothing, Data, Identity, Closed };

int remainingMs(uint64_t deadline) {
    uint64_t now = steadyTickMs();
    return now >= deadline ? 0 : int(std::min<uint64_t>(deadline - now, INT_MAX));
}

bool setTimeout(int fd, int option, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// Sends one message on channel; a full socket blocks it for at most
// kWriteTimeoutMs (SO_SNDTIMEO). The payload length on success, 0 otherwise.
int sendMessage(PathRecord& rec, uint8_t channel, const uint8_t* data, int length) {
    if (rec.fd < 0 || rec.closed || length < 0 || length > kWireMaxPayload) return 0;
    iovec iov[2] = {{&channel, 1}, {const_cast<uint8_t*>(data), size_t(length)}};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = length > 0 ? 2 : 1;
    for (;;) {
        ssize_t n = sendmsg(rec.fd, &msg, MSG_NOSIGNAL);
        if (n >= 1) return int(n - 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;  // timed out
        rec.closed = true;
        return 0;
    }
}

// Waits at most timeoutMs for one message. Data: up to length bytes land in
// out (*n tells how many), the rest goes to the record's pending data. An
// identification reply is stored in the record's deviceId. The wait is a
// blocking receive with SO_RCVTIMEO, so a message is taken the moment it
// arrives; a programmer that answers at once is read without sleeping
// first (see BriefPoll).
Got receiveMessage(PathRecord& rec, uint8_t* out, int length, int timeoutMs, int* n) {
    *n = 0;
    if (rec.fd < 0 || rec.closed) return Got::Closed;
    if (rec.spill.empty()) rec.spill.resize(kWireMaxPayload);
    const uint64_t deadline = steadyTickMs() + uint64_t(std::max(timeoutMs, 0));
    uint8_t channel = 0;
    iovec iov[3] = {{&channel, 1}, {out, size_t(length)}, {rec.spill.data(), rec.spill.size()}};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = 3;
    bool polling = timeoutMs > 0 && rec.poll.start();
    // The first blocking read waits the whole time-out, so the socket's
    // time-out stays as it was for reads with the same one.
    bool first = true;
    for (;;) {
        const int left = first ? std::max(timeoutMs, 0) : remainingMs(deadline);
        first = first && polling;
        int flags = 0;
        if (left == 0 || polling) {
            flags = MSG_DONTWAIT;
        } else if (left != rec.receiveTimeoutMs) {
            if (!setTimeout(rec.fd, SO_RCVTIMEO, left)) return Got::Nothing;
            rec.receiveTimeoutMs = left;
        }
        ssize_t got = recvmsg(rec.fd, &msg, flags);
        if (got == 0) {
            rec.closed = true;
            return Got::Closed;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && polling) {
                polling = rec.poll.again();
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                rec.poll.finish(false);
                return Got::Nothing;
            }
            rec.closed = true;
            return Got::Closed;
        }
        const size_t payload = size_t(got - 1);
        const size_t inOut = std::min(payload, size_t(length));
        const size_t inSpill = payload - inOut;
        if (channel == WireIdentify) {
            uint8_t id[kWireIdLength] = {};
            size_t fromOut = std::min(inOut, sizeof id);
            if (fromOut > 0) std::memcpy(id, out, fromOut);
            std::memcpy(id + fromOut, rec.spill.data(), std::min(inSpill, sizeof id - fromOut));
            if (payload >= sizeof id) {
                std::memcpy(rec.deviceId, id, sizeof id);
                rec.poll.finish(polling);
                return Got::Identity;
            }
            continue;  // malformed: ignored
        }
        if (channel != WireData) continue;
        rec.pending.push(rec.spill.data(), inSpill);
        *n = int(inOut);
        rec.poll.finish(polling);
        return Got::Data;
    }
}

int pathWrite(void* record, const uint8_t* data, int length) {
    if (!record) return 0;
    return sendMessage(*static_cast<PathRecord*>(record), WireData, data, length);
}

int pathRead(void* record, uint8_t* buffer, int length, int timeoutMs) {
    if (!record || !buffer || length <= 0) return 0;
    PathRecord& rec = *static_cast<PathRecord*>(record);
    if (!rec.pending.empty()) return rec.pending.take(buffer, length);
    const uint64_t deadline = steadyTickMs() + uint64_t(std::max(timeoutMs, 0));
    for (;;) {
        int n = 0;
        switch (receiveMessage(rec, buffer, length, remainingMs(deadline), &n)) {
            case Got::Data:
                if (n > 0) return n;
                break;  // an empty transfer: keep waiting
            case Got::Identity:
                break;  // a late identification reply
            case Got::Nothing:
            case Got::Closed:
                return 0;
        }
        if (remainingMs(deadline) == 0) return 0;
    }
}

// The identification in the record (and out); 0 with *closed set when the
// programmer ended the connection instead of answering.
int identifyRecord(PathRecord& rec, uint8_t* out, bool* closed) {
    *closed = false;
    if (sendMessage(rec, WireIdentify, nullptr, 0) != 0 || rec.closed) {
        *closed = rec.closed;
        return 0;
    }
    const uint64_t deadline = steadyTickMs() + kIdentifyTimeoutMs;
    for (;;) {
        int n = 0;
        switch (receiveMessage(rec, nullptr, 0, remainingMs(deadline), &n)) {
            case Got::Identity:
                if (out) std::memcpy(out, rec.deviceId, kWireIdLength);
                return 1;
            case Got::Data:
                break;  // kept in pending for the next read
            case Got::Closed:
                *closed = true;
                return 0;
            case Got::Nothing:
                return 0;
        }
    }
}

int pathIdentify(void* record, uint8_t* out) {
    if (!record) return 0;
    bool closed = false;
    return identifyRecord(*static_cast<PathRecord*>(record), out, &closed);
}

int pathCheck(void* record) {
    uint8_t scratch[kWireIdLength];
    return pathIdentify(record, scratch);
}

void pathClose(void* record) {
    if (!record) return;
    PathRecord& rec = *static_cast<PathRecord*>(record);
    if (rec.fd >= 0) ::close(rec.fd);
    rec.fd = -1;
    rec.pending.clear();
}

void freePathRecord(void* record) {
    delete static_cast<PathRecord*>(record);
}

// Paths of the sockets someone listens on (/proc/net/unix). False when that
// cannot be read; then every socket file counts.
bool listeningSockets(std::set<std::string>& out) {
    std::ifstream table("/proc/net/unix");
    if (!table) return false;
    std::string line;
    std::getline(table, line);  // heading
    while (std::getline(table, line)) {
        // Num RefCount Protocol Flags Type St Inode Path
        char flags[16] = {};
        int pathAt = -1;
        if (std::sscanf(line.c_str(), "%*s %*s %*s %15s %*s %*s %*s %n", flags, &pathAt) < 1 ||
            pathAt < 0 || size_t(pathAt) >= line.size())
            continue;
        if (!(std::strtoul(flags, nullptr, 16) & 0x10000)) continue;  // not listening
        out.insert(line.substr(size_t(pathAt)));
    }
    return true;
}

void listPaths(DeviceListing& out) {
    const std::string dir = deviceDir();
    struct stat dirStat;
    if (stat(dir.c_str(), &dirStat) != 0 && errno == ENOENT)
        return;  // no programmer of this family
    // Another user who can create sockets here could stand in for a programmer.
    if (std::string problem = deviceDirProblem(dir); !problem.empty()) {
        addProblem("device directory " + problem + ": ignored");
        return;
    }
    DIR* d = opendir(dir.c_str());
    if (!d) {
        out.status = errno == ENOENT ? ListOk : ListNoSet;
        return;
    }
    std::set<std::string> listening;
    const bool known = listeningSockets(listening);
    std::string realDir;
    if (char* r = realpath(dir.c_str(), nullptr)) {
        realDir = r;
        std::free(r);
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        // A socket file left behind by a programmer that was killed is no
        // programmer: nobody listens on it.
        if (known && !listening.count(path) &&
            (realDir.empty() || !listening.count(realDir + "/" + e->d_name)))
            continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out.paths.push_back(dir + "/" + name);
}

bool openPath(const DeviceListing&, const std::string& path, DevNode* node, std::string* why) {
    why->clear();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        *why = "programmer socket " + path + ": path too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *why = "programmer socket " + path + ": " + std::strerror(errno);
        return false;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int e = errno;
        ::close(fd);
        if (e == ECONNREFUSED || e == ENOENT) return false;  // gone meanwhile
        *why = "programmer socket " + path + ": " +
               (e == EAGAIN ? std::string("busy") : std::string(std::strerror(e)));
        return false;
    }
    // A programmer served by another user is not ours to trust: they would
    // receive our projects and could answer anything.
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 ||
        (peer.uid != geteuid() && peer.uid != 0)) {
        *why = "programmer socket " + path + ": served by another user (uid " +
               std::to_string(peer.uid) + "), ignored";
        ::close(fd);
        return false;
    }
    // Connected without waiting; from now on the calls block, bounded by
    // the socket's time-outs.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    setTimeout(fd, SO_SNDTIMEO, kWriteTimeoutMs);
    auto* rec = new PathRecord;
    rec->fd = fd;
    bool closed = false;
    if (!identifyRecord(*rec, nullptr, &closed)) {
        *why = "programmer socket " + path +
               (closed ? ": refused to open (in use by another program?)"
                       : ": no answer to the identification request");
        pathClose(rec);
        delete rec;
        return false;
    }
    node->record = rec;
    node->write = pathWrite;
    node->read = pathRead;
    node->check = pathCheck;
    node->identify = pathIdentify;
    node->close = pathClose;
    node->kind = PARLINK_KIND_PATH;
    return true;
}

}  // namespace

const DeviceFamily kPathFamily = {PARLINK_KIND_PATH, &PARLINK_GUID_PATH, listPaths, openPath,
                                  freePathRecord};

}  // namespace bx::usb
