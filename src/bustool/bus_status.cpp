/*
 * Maps the programmers' status codes to their names and log colours. Codes past the end of the
 * name table take its last entry. Only codes 12 and 15 count as success and are shown in blue.
 */
#include "bustool/bus_status.h"

#include <array>

namespace bx::bus {

namespace {

constexpr std::array<std::string_view, 27> kNames = {
    "STATS_NULL",
    "CODE_RER",
    "CODE_NEW_BLOCK",
    "CODE_FINISH",
    "CODE_ROK",
    "ENRER_PROG_OK_EX",
    "ENRER_PROG_OK",
    "ENRER_PROG_FAIL",
    "ERASE_FAIL",
    "ERASE_OK",
    "READ_CODE_RER",
    "PROGRAM_FAIL",
    "PROGRAM_OK",
    "VERIFY_FAIL",
    "VERIFY_OK",
    "PRGRAM_OPTOK",
    "ENRER_PROG_PWER_ERR",
    "SET_SECURITY_OK",
    "SET_SECURITY_FAIL",
    "CHIP_INIT_ERROR",
    "CHIP_INIT_OK",
    "READ_INFO_ERROR",
    "MODEL_ERROR",
    "CONF_ER",
    "CHIP_ADR_ERROR",
    "READ_INFO_OK",
    "DATAFLASH_ERASE_FAIL",
};

}  // namespace

std::string_view statusName(uint8_t code) {
    // E.g. code 200 gives index 26, the last name.
    return kNames[code < kNames.size() ? code : kNames.size() - 1];
}

bool statusIsSuccess(uint8_t code) {
    // In the table these are PROGRAM_OK (12) and PRGRAM_OPTOK (15).
    return code == kStatusProgramOk || code == kStatusProgramOptOk;
}

uint32_t statusColour(uint8_t code) {
    return statusIsSuccess(code) ? kBlue : kRed;
}

}  // namespace bx::bus
