// The settings file bx.ini: read whole at start-up for the family table and
// the remote settings; rewritten (through a temporary file and a rename) when
// the remote settings change. A file that is valid UTF-8 is read as UTF-8,
// anything else as GBK, and it is written back in the encoding it had.
#pragma once

#include <string>
#include <string_view>

#include "app/remote_settings.h"
#include "chipdb/family_table.h"

namespace bx::app {

constexpr const char* kSettingsFileName = "bx.ini";

// Parses the file's family table. On failure `table` is empty and `why`
// (when given) names the file and, for a bad entry, its line.
bool readSeriesTable(const std::string& path, chipdb::FamilyTable* table,
                     std::string* why = nullptr);

// Fills `out` from the file; true when a valid server address was found.
// A missing or unreadable file leaves `out` empty.
bool readRemoteSettings(const std::string& path, RemoteSettings* out);

// Puts the two settings lines right after the "START" line. False, with the
// file untouched, when it cannot be read, has no "START" line, a value cannot
// be stored, or the new file cannot be written.
bool writeRemoteSettings(const std::string& path, std::string_view address,
                         std::string_view customerName);

}  // namespace bx::app
