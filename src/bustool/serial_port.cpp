/*
 * Lists the machine's serial ports through libserialport and drives one open port through POSIX
 * calls. enumeratePorts builds each PortEntry from the library's list, fills its blank names with
 * completePortEntry and, when probing, keeps only the ports that open. SerialPort::open opens the
 * device non-blocking, takes an flock and TIOCEXCL, applies the line format with setFormat and
 * purges both queues. write and read then poll the descriptor against a deadline and set lost_
 * when the device disappears. openFailureHint turns an OpenResult into a sentence for the
 * operator, and for Denied it names the device's group.
 */
#include "bustool/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/paths.h"

namespace bx::bus {

namespace {

// Maps a numeric baud rate to its termios constant by linear search through the table. A rate not
// in the table, such as 300 or 230400, returns false and leaves *out untouched, and setFormat then
// refuses the format.
bool speedConstant(int baud, speed_t* out) {
    static const struct {
        int baud;
        speed_t speed;
    } speeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                  {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const auto& s : speeds)
        if (s.baud == baud) {
            *out = s.speed;
            return true;
        }
    return false;
}

// Names the group that owns the device node. It falls back to dialout when stat fails or the gid
// has no group entry, so the Denied hint always names some group.
std::string ownerGroup(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "dialout";
    if (const struct group* g = ::getgrgid(st.st_gid)) return g->gr_name;
    return "dialout";
}

}  // namespace

// Order matters here: friendlyName is filled first, so an entry with only portName gets all three
// names. Example: friendlyName "Cable (ttyUSB0)" with an empty portName gives portName "ttyUSB0",
// the text from open+2 up to the ')'. Without " (" or a later ')', portName stays empty.
void completePortEntry(PortEntry& e) {
    if (e.friendlyName.empty()) e.friendlyName = e.portName;
    if (e.portName.empty()) {
        const size_t open = e.friendlyName.find(" (");
        // The search for ')' starts after the first " (", and npos is carried through when " (" is
        // missing, so the check below covers both failures.
        const size_t close = open == std::string::npos ? open : e.friendlyName.find(')', open + 2);
        if (close != std::string::npos)
            e.portName = e.friendlyName.substr(open + 2, close - open - 2);
    }
    if (e.description.empty()) e.description = e.friendlyName;
}

std::vector<PortEntry> enumeratePorts(bool probe, std::string* error) {
    std::vector<PortEntry> out;
    struct sp_port** list = nullptr;
    // On a listing failure, the library's message (or a fixed fallback) is copied into *error
    // before it is freed, and an empty list is returned.
    if (sp_list_ports(&list) != SP_OK) {
        if (error) {
            char* why = sp_last_error_message();
            *error = why ? why : "cannot list the serial ports";
            sp_free_error_message(why);
        }
        return out;
    }
    // The library's list ends with a null entry.
    for (size_t i = 0; list[i]; ++i) {
        struct sp_port* p = list[i];
        PortEntry e;
        const char* name = sp_get_port_name(p);
        if (!name) continue;
        e.path = name;
        e.portName = baseName(e.path);
        e.isUsb = sp_get_port_transport(p) == SP_TRANSPORT_USB;
        if (e.isUsb) {
            const char* product = sp_get_port_usb_product(p);
            const char* maker = sp_get_port_usb_manufacturer(p);
            std::string friendly = product ? product : "";
            // Joins product and maker with " - ", or uses the maker alone when the product is
            // empty. Example: product "P", maker "M" and port ttyUSB0 give "P - M (ttyUSB0)".
            // Non-USB ports leave friendlyName empty, and completePortEntry fills it from
            // portName.
            if (maker && *maker) friendly += friendly.empty() ? maker : std::string(" - ") + maker;
            if (!friendly.empty()) e.friendlyName = friendly + " (" + e.portName + ")";
        }
        if (const char* d = sp_get_port_description(p)) e.description = d;
        completePortEntry(e);
        if (probe) {
            // The probe opens with the same flags as SerialPort::open but takes no lock. A port
            // that cannot be opened is dropped, whether it is missing, denied or held exclusively.
            const int fd = ::open(e.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            ::close(fd);
        }
        out.push_back(std::move(e));
    }
    // Every string has already been copied into the entries, so the library's list can be freed
    // here.
    sp_free_port_list(list);
    return out;
}

std::vector<PortEntry> listPorts(size_t capacity) {
    std::vector<PortEntry> ports = enumeratePorts(false);
    // Truncation keeps the first entries in the system's order.
    if (ports.size() > capacity) ports.resize(capacity);
    return ports;
}

std::string openFailureHint(OpenResult result, const std::string& path) {
    switch (result) {
        case OpenResult::Ok:
            return {};
        case OpenResult::NotFound:
            return "找不到设备 " + path;
        case OpenResult::Denied:
            return "没有访问 " + path + " 的权限: 请把用户加入设备所属的组 " + ownerGroup(path) +
                   " (sudo usermod -aG " + ownerGroup(path) + " $USER), 重新登录后再试";
        case OpenResult::Busy:
            return path + " 已被其他程序打开";
        case OpenResult::NotTerminal:
            return path + " 不是串口设备";
        case OpenResult::BadSettings:
            return path + " 不接受 4800 波特率, 8 数据位, 无校验, 1 停止位的设置";
        case OpenResult::Failed:
            break;
    }
    return path + " 无法打开";
}

// Calls close() first, so reopening releases the previous descriptor and its lock. lost_ is
// cleared so that a loss on the last port does not carry over. If open fails, errno is sorted into
// OpenResult categories.
OpenResult SerialPort::open(const std::string& path, int baud, int byteSize, int stopBits,
                            Parity parity) {
    close();
    lost_ = false;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
            case ENOENT:
            case ENXIO:
            case ENODEV:
                return OpenResult::NotFound;
            case EACCES:
            case EPERM:
                return OpenResult::Denied;
            case EBUSY:
                return OpenResult::Busy;
            default:
                return OpenResult::Failed;
        }
    }
    // A regular file or other non-terminal is refused before any lock is taken.
    if (!::isatty(fd)) {
        ::close(fd);
        return OpenResult::NotTerminal;
    }
    // Exclusive: other programs get EBUSY (TIOCEXCL, not for root), and
    // cooperating ones (this tool, also as root) find the lock taken.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return OpenResult::Busy;
    }
    ::ioctl(fd, TIOCEXCL);
    // fd_ must be set before setFormat, which refuses to work while fd_ is negative.
    fd_ = fd;
    if (!setFormat(baud, byteSize, stopBits, parity)) {
        close();
        return OpenResult::BadSettings;
    }
    // Drops anything queued before the new format took effect.
    purgeAll();
    return OpenResult::Ok;
}

bool SerialPort::setFormat(int baud, int byteSize, int stopBits, Parity parity) {
    if (fd_ < 0) return false;
    speed_t speed;
    // A byteSize outside 5..8 is rejected here, because it would index past sizes[] below.
    if (!speedConstant(baud, &speed) || byteSize < 5 || byteSize > 8) return false;
    struct termios t {};
    if (::tcgetattr(fd_, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // Clears the size, stop, parity and hardware flow bits before setting them. Any stopBits other
    // than 2 gives one stop bit, and Even parity is PARENB without PARODD.
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[byteSize - 5];
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    if (parity != Parity::None) t.c_cflag |= PARENB | (parity == Parity::Odd ? PARODD : 0);
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at 0, read returns at once; all waiting is done with poll in write and
    // read.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
    return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

void SerialPort::purgeAll() {
    if (fd_ >= 0) ::tcflush(fd_, TCIOFLUSH);
}

void SerialPort::close() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

size_t SerialPort::write(const uint8_t* data, size_t length, int timeoutMs) {
    if (fd_ < 0) return 0;
    ::tcflush(fd_, TCIFLUSH);
    // A zero or negative timeout gives a deadline of now, so a write that is not finished in the
    // first pass stops at the first deadline check.
    const uint64_t end = steadyTickMs() + uint64_t(timeoutMs > 0 ? timeoutMs : 0);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd_, data + done, length - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // EIO, ENXIO or ENODEV mark the device as gone. Any other error stops the write
            // without marking a loss.
            lost_ = errno == EIO || errno == ENXIO || errno == ENODEV;
            break;
        }
        const uint64_t now = steadyTickMs();
        if (now >= end) break;
        struct pollfd p = {fd_, POLLOUT, 0};
        // poll waits for room to write. A hang-up or error marks the port lost; a timeout or plain
        // readiness loops back to the deadline check.
        if (::poll(&p, 1, int(end - now)) > 0 && (p.revents & (POLLHUP | POLLERR))) {
            lost_ = true;
            break;
        }
    }
    // The bytes still queued go out on their own; flushing them here would
    // drop what the line has not sent yet.
    return done;
}

size_t SerialPort::read(uint8_t* buffer, size_t length, int timeoutMs, bool discardRest) {
    if (fd_ < 0) return 0;
    // With timeoutMs 0 the loop exits before any poll, returns 0 and flushes the input.
    const uint64_t end = steadyTickMs() + uint64_t(timeoutMs > 0 ? timeoutMs : 0);
    size_t done = 0;
    while (done < length) {
        const uint64_t now = steadyTickMs();
        if (now >= end) break;
        int wait = int(end - now);
        // Once bytes have arrived, each wait is capped at kIntervalMs. Example: with a 3000 ms
        // timeout and 5 bytes in, 100 ms of silence ends the read and the 5 bytes are returned.
        if (done > 0 && wait > kIntervalMs) wait = kIntervalMs;
        struct pollfd p = {fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) {
            if (done > 0) break;  // the answer stopped coming
            continue;
        }
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(fd_, buffer + done, length - done);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            // EAGAIN and EINTR retry. A read of 0 bytes or any other error falls through to the
            // loss case.
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        }
        // Readable without data, or a hang-up: the device is gone.
        lost_ = true;
        break;
    }
    // Flushing after an empty read drops any late answer, so it cannot be taken for the reply to
    // the next request.
    if (done == 0 || discardRest) ::tcflush(fd_, TCIFLUSH);
    return done;
}

}  // namespace bx::bus
