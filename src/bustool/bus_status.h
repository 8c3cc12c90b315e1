// The programmers' status codes (byte 6 of a status answer) and how the log
// shows them.
#pragma once

#include <cstdint>
#include <string_view>

namespace bx::bus {

constexpr uint8_t kStatusProgramOk = 12;
constexpr uint8_t kStatusProgramOptOk = 15;

// The code's name as the operator sees it; every code above the table is
// "DATAFLASH_ERASE_FAIL".
std::string_view statusName(uint8_t code);
// Whether the code means the chip was programmed.
bool statusIsSuccess(uint8_t code);
// Log colour (0xBBGGRR): blue for success, red otherwise.
uint32_t statusColour(uint8_t code);

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;

}  // namespace bx::bus
