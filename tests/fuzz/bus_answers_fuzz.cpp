// Answers from programmers on the RS-485 bus as Nelvo reads them: the first
// byte is the command asked, the second says whether programming is being
// followed (and its counter), the rest is what came back.
#include "bustool/bus_answers.h"
#include "bustool/bus_frame.h"
#include "fuzz_target.h"
#include "platform/text.h"

using namespace bx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t command = data[0];
    const bool following = data[1] & 0x80;
    const uint8_t counter = data[1] & 0x7F;
    const uint8_t* answer = data + 2;
    const size_t count = size - 2 < bus::kAnswerCapacity ? size - 2 : bus::kAnswerCapacity;
    const bus::AnswerOutcome out = bus::interpretAnswer(command, answer, count, following, counter);
    for (const bus::AnswerLine& line : out.lines) escapeControls(line.text);
    bus::answerText(answer, count, data[1]);
    bus::hexText(answer, count);
    return 0;
}
