// Sealing a download project for one programmer, and the receiving side's
// inverse. The payload is scrambled with a key made from two tick counts;
// the 88-byte header is enciphered, as 11 blocks, under the link key K2 of
// the programmer's identity (only its first 8 bytes count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codedata/download_project.h"
#include "platform/clock.h"

namespace bx::codedata {

// Seconds from 2015-01-01 00:00:00 to the given local time (0 before 2015).
uint32_t secondsSince2015(const LocalTime& t);

// payloadKey[i] = (seed[i] + 1) * (nowTick & 0xFF), seed = startTick then
// nowTick as little-endian bytes.
void makePayloadKey(uint32_t startTick, uint32_t nowTick, uint8_t key[8]);

// Fills header fields 0-27 (payloadSum, payloadLength, projectKind,
// payloadKey, timestamp), scrambles the payload and enciphers the header.
// fileCount and fileNames must be written before.
int sealProject(const uint8_t id[8], std::vector<uint8_t>& project, uint32_t startTick,
                uint32_t nowTick, uint32_t timestamp);
// The same at this moment: the tick count now and the local time.
int sealProject(const uint8_t id[8], std::vector<uint8_t>& project, uint32_t startTick);

// A copy of the project with its header deciphered and its payload restored.
// ProjectOk when the payload matches payloadSum; ProjectBadSum leaves the
// opened copy for inspection; ProjectTooShort leaves it empty.
int openProject(const uint8_t id[8], const uint8_t* project, size_t length,
                std::vector<uint8_t>* opened);

// True when the project was sealed for this identity and arrived intact.
// The project itself is not changed.
bool checkProject(const uint8_t id[8], const uint8_t* project, size_t length);

// An opened project taken apart.
struct ProjectBlockEntry {
    uint32_t length = 0, start = 0;
};
struct ProjectContents {
    uint32_t payloadSum = 0, payloadLength = 0, projectKind = 0, timestamp = 0;
    uint8_t payloadKey[8] = {};
    uint8_t fileCount = 0;
    std::vector<std::string> fileNames;  // GBK, as stored ("..." when the list was cut)
    uint16_t directoryLength = 0;
    size_t optionsOffset = 0, optionsLength = 0;  // within the project
    size_t chipOffset = 0, chipLength = 0;
    uint32_t limit = 0;
    uint16_t checksum = 0;
    uint32_t total = 0;
    std::vector<ProjectBlockEntry> blocks;
    size_t imageOffset = 0;
    size_t loaderOffset = 0, loaderLength = 0;
};

// ProjectOk when the directory, sections and lengths agree with each other
// and with the project length; ProjectBadLayout (or ProjectTooShort) otherwise.
int parseProject(const uint8_t* opened, size_t length, ProjectContents* out);

}  // namespace bx::codedata
