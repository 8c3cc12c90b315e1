// bx.ini and bxchip.cps for the main window's chip tests: Quenby serves the
// RL78 models, Orvik the 78K0S one.
#pragma once

namespace bx::app::test {

// Three families served by two plug-ins. The number after the DLL name is the type ID; the G13
// value 129 also appears in the parameter block that OK builds.
inline const char kChipIni[] =
    "START\r\n"
    "SERIES_NAME(\"Quenby.dll\", 129, \"R5F100\", \"RL78\", \"G13\", 2)\r\n"
    "SERIES_NAME(\"Quenby.dll\", 130, \"R5F102\", \"RL78\", \"G12\", 2)\r\n"
    "SERIES_NAME(\"Orvik.dll\", 96, \"78F92\", \"78K0S\", \"\", 1)\r\n";

// Four records: two G13 models, one G12 and one 78K0S. Each is bracketed with CRLF lines and
// followed by a blank line, and ChipWindowTest expects all four to load.
inline const char kChipDatabase[] =
    "[\r\nSERIES:RL78<128>\r\nSUBSERIES:G13<129>\r\nMODULE:R5F100LE\r\n"
    "ROOM:<2>{0|0|ffff||1|f1000|f1fff}\r\nPORTDEF:<2>\r\nBLOCKCOUNT:<64>\r\n"
    "BLOCKSIZE:<1024>\r\nNOTE:(RL78/G13 64KB)\r\n]\r\n\r\n"
    "[\r\nSERIES:RL78<128>\r\nSUBSERIES:G13<129>\r\nMODULE:R5F100LA\r\n"
    "ROOM:<2>{0|0|3fff||1|f1000|f1fff}\r\nPORTDEF:<2>\r\nBLOCKCOUNT:<16>\r\n"
    "BLOCKSIZE:<1024>\r\nNOTE:()\r\n]\r\n\r\n"
    "[\r\nSERIES:RL78<128>\r\nSUBSERIES:G12<130>\r\nMODULE:R5F10268\r\n"
    "ROOM:<1>{0|0|1fff}\r\nPORTDEF:<2>\r\nBLOCKCOUNT:<8>\r\nBLOCKSIZE:<1024>\r\nNOTE:()\r\n]"
    "\r\n\r\n"
    "[\r\nSERIES:78K0S<96>\r\nSUBSERIES:<>\r\nMODULE:UPD78F9200\r\n"
    "ROOM:<1>{0|0|7ff}\r\nPORTDEF:<1>\r\nBLOCKCOUNT:<2>\r\nBLOCKSIZE:<1024>\r\nNOTE:()\r\n]"
    "\r\n\r\n";

}  // namespace bx::app::test
