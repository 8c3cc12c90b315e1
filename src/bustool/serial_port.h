// Serial ports: the list of ports on the machine (through libserialport, with
// the USB product and maker where known) and one open port at the bus's line
// settings with timed writes and reads. The port works on any terminal device
// (an adapter, a pseudo-terminal, a symlink to one).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bx::bus {

struct PortEntry {
    std::string path;          // what is opened: /dev/ttyUSB0
    std::string portName;      // what the list shows: ttyUSB0
    std::string friendlyName;  // product and maker where known: "USB Serial (Maker) (ttyUSB0)"
    bool isUsb = false;
    std::string description;
};

// Fills the empty names from the others: friendlyName from portName,
// portName from the text between " (" and the following ")" of
// friendlyName, description from friendlyName.
void completePortEntry(PortEntry& entry);

// The ports the system knows, in its order. With `probe`, ports that cannot
// be opened for reading and writing are left out. *error (when given)
// receives the reason when the system list could not be read.
std::vector<PortEntry> enumeratePorts(bool probe, std::string* error = nullptr);

constexpr size_t kMaxPortNames = 256;
// enumeratePorts without probing, at most `capacity` entries.
std::vector<PortEntry> listPorts(size_t capacity = kMaxPortNames);

enum class Parity : uint8_t { None, Odd, Even };

enum class OpenResult : uint8_t {
    Ok,
    NotFound,     // no such device
    Denied,       // no permission
    Busy,         // another program has it open
    NotTerminal,  // not a serial device
    BadSettings,  // the line settings were refused
    Failed,
};

// A sentence for the operator after "打开%s失败!!": why, and for missing
// permission the remedy (the group that owns the device). Empty for Ok.
std::string openFailureHint(OpenResult result, const std::string& path);

class SerialPort {
  public:
    SerialPort() = default;
    ~SerialPort() { close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens exclusively, raw, no flow control; purges both directions.
    OpenResult open(const std::string& path, int baud = 4800, int byteSize = 8, int stopBits = 1,
                    Parity parity = Parity::None);
    bool setFormat(int baud, int byteSize, int stopBits, Parity parity);
    bool isOpen() const { return fd_ >= 0; }
    void purgeAll();
    void close();

    // Clears the receive buffer, then writes within timeoutMs; the count written.
    size_t write(const uint8_t* data, size_t length, int timeoutMs);
    // Reads up to `length` bytes: ends when they all came, when timeoutMs is
    // over, or when some bytes came and then none for kIntervalMs. The count
    // read. Clears the receive buffer afterwards when nothing was read or
    // discardRest is set.
    size_t read(uint8_t* buffer, size_t length, int timeoutMs, bool discardRest);

    // The device went away (unplugged adapter, closed pseudo-terminal) during
    // a write or read. Set by the thread doing the I/O; cleared by open.
    bool lost() const { return lost_.load(); }

    static constexpr int kIntervalMs = 100;

  private:
    int fd_ = -1;
    std::atomic<bool> lost_{false};
};

}  // namespace bx::bus
