// What an answer from the bus means for the tool: the log lines it gives and
// what changes (programming follow-up, model and file name). Pure, so the
// window and the command line read answers the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bx::bus {

struct AnswerLine {
    std::string text;                // UTF-8
    std::optional<uint32_t> colour;  // 0xBBGGRR; none = default format
};

struct AnswerOutcome {
    bool positive = false;  // the answer repeats the command and is long enough
    std::vector<AnswerLine> lines;
    bool startFollow = false;             // programming started: follow it, counter remembered
    bool stopFollow = false;              // programming ended, or the status read failed
    uint8_t counter = 0;                  // operation counter of a start or status answer
    std::optional<int> percent;           // status answers while following
    std::optional<uint8_t> status;        // status code that ended programming
    std::optional<std::string> model;     // read configuration
    std::optional<std::string> fileName;  // read code file name
    bool readFileNameNext = false;        // the configuration read continues with the file name
};

// The answer `answer` (count bytes received, at least 1) to `command`.
// `following`: programming is being followed, started with `counter`.
// A field the answer is too short to hold makes it a failed answer.
AnswerOutcome interpretAnswer(uint8_t command, const uint8_t* answer, size_t count, bool following,
                              uint8_t counter);

// Zero-terminated text in the answer from `offset`, bounded by the answer's
// own length byte and by what was received; GBK on the bus, UTF-8 here.
std::string answerText(const uint8_t* answer, size_t count, size_t offset);

}  // namespace bx::bus
