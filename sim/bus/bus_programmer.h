// Programmers on an RS-485 bus as the bus simulator plays them: each answers
// the frames addressed to it (or to everyone) with what a programmer would,
// programs for a set time through plausible status codes, and can misbehave
// on demand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bx::bussim {

using Bytes = std::vector<uint8_t>;

struct Faults {
    bool silent = false;          // never answers
    bool wrongCommand = false;    // answers with another command byte
    bool shortAnswer = false;     // answers only the first three bytes
    bool noFileName = false;      // refuses the code file name read (another command byte)
    bool silentFileName = false;  // says nothing to the code file name read
    unsigned slowMs = 0;          // answers this much later
};

struct SimProgrammer {
    uint8_t address = 1;
    std::string model = "UPD78F0500";  // UTF-8; GBK on the bus
    std::string fileName = "app.hex";
    uint8_t counter = 0;  // operation counter, one up after every programming run
    uint32_t codeSum = 0x1234;
    uint32_t targetSum = 0x1234;
    uint8_t endStatus = 12;  // PROGRAM_OK
    Faults faults;

    // Custom ID store.
    Bytes idValue;
    uint32_t idLength = 0;
    uint32_t idAddress = 0;
    bool idSet = false;

    // Programming state (times in ms of the bus's clock).
    bool programming = false;
    uint64_t startedAt = 0;
    uint8_t status = 0;  // STATS_NULL
    uint8_t percent = 0;
};

// The bus: programmers and what they do with one request frame.
class BusModel {
  public:
    explicit BusModel(std::vector<SimProgrammer> programmers, unsigned programMs = 3000);

    // The answer to a whole request frame at time `now`, nothing when no
    // programmer answers. `delayMs` receives the extra delay of a slow one.
    std::optional<Bytes> handle(const Bytes& frame, uint64_t now, unsigned* delayMs);
    // Brings programming runs up to `now` (ends those whose time is over).
    void advance(uint64_t now);

    const std::vector<SimProgrammer>& programmers() const { return programmers_; }
    std::vector<SimProgrammer>& programmers() { return programmers_; }
    unsigned programMs() const { return programMs_; }

  private:
    std::optional<Bytes> answer(SimProgrammer& p, const Bytes& frame, uint64_t now);

    std::vector<SimProgrammer> programmers_;
    unsigned programMs_;
};

// The answer frame: length, address, command, check byte, payload.
Bytes answerFrame(uint8_t address, uint8_t command, const Bytes& payload);

// Reads programmer descriptions: "ADDR[,key=value...]" with keys model,
// file, counter, sum, target-sum, end (status code), slow (ms) and fault
// (silent, wrong-command, short, no-file-name, silent-file-name; several
// with '+').
bool parseProgrammer(const std::string& text, SimProgrammer* out, std::string* error);

}  // namespace bx::bussim
