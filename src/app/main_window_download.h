// The offline download (toolbar 32773): the combined image, the parameter
// block, the limit count and the loader become a download project sealed
// for the connected programmer, sent by job 196 (or, as the server of a
// remote session, handed to the session for its client).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bx::app {

class MainWindow;

// Registers command 32773.
void installOfflineDownload(MainWindow& window);

// The download button. Refusals are log lines or message boxes; once the
// project is handed on, the job's messages report the rest.
void offlineDownload(MainWindow& window);

// The loader file an HCS12-family block names, read from the data
// directory and padded with 0xFF to a multiple of 8 by the project builder.
// False when the block names none or the file cannot be read.
bool readWindowLoader(const MainWindow& window, const std::vector<uint8_t>& paramBlock,
                      std::vector<uint8_t>* loader);

}  // namespace bx::app
