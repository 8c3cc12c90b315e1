// The chip database file bxchip.cps: records "[...]" in GBK or UTF-8 (each
// record in its own) with CRLF line ends; text outside brackets is ignored.
// Loading keeps every record that parses and reports the others; saving
// writes back byte for byte everything that was not added since.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chipdb/chip_list.h"

namespace bx::chipdb {

// A record the load reports: one it dropped, or one it loaded with a value
// cut to its field.
struct DroppedChipRecord {
    int line = 0;        // 1-based line of the record's "["
    std::string model;   // the MODULE: text when it could be found, else empty
    std::string reason;  // the first reason the record was refused, or the values cut
    int fieldLine = 0;   // line of the keyword whose value was refused or cut (0: none)
};

struct ChipLoadReport {
    std::vector<DroppedChipRecord> dropped;
    // Loaded, but a number was wider than its field and only its low bits
    // were kept (the file keeps the typed text).
    std::vector<DroppedChipRecord> cut;
};

enum ChipDbStatus : int {
    ChipDbOk = 0,
    ChipDbCannotOpen = 1,  // missing or unreadable file: the list is empty
};

// Reads a database file. With isFullPath false the name is taken relative to
// the data directory (start-up passes "bxchip.cps" so). The list receives
// every record that parses, in file order, and keeps the file's bytes.
int loadChipDatabase(std::string_view fileName, bool isFullPath, ChipList* out,
                     ChipLoadReport* report = nullptr);

// The same on the file's bytes (the entry point for untrusted bytes): each
// record is read as UTF-8 when it is valid UTF-8, else as GBK. A record whose
// "]" is missing ends where the next record starts (a "[" at the start of a
// line); one longer than 1023 characters is dropped.
void readChipDatabase(std::string_view bytes, ChipList* out, ChipLoadReport* report = nullptr);

// Every record of the list formatted from memory (UTF-8), each followed by
// an empty line: what the database of this list holds, without the file.
std::string formatChipDatabase(const ChipList& list);

// The bytes a save writes: the file the list was loaded from, byte for byte,
// with the records added since (those the list holds that the file did not)
// in their places. A new record stands right after the line of the record
// it follows in the list, or before the record it precedes when no loaded
// record comes before it, or at the end. Records that did not load and all
// text between records stay where they were; a loaded record the list no
// longer holds is left out. A new record is written in the file's main
// encoding, or in UTF-8 when GBK cannot hold it.
std::string chipDatabaseBytes(const ChipList& list);

// Writes chipDatabaseBytes through a temporary file renamed over the old
// one. Relative to the data directory unless isFullPath. Returns 1 on
// success, 0 when the file could not be written (the old file is then
// untouched) and when the list was not loaded from a file but the file
// exists (it was unreadable at start-up, or appeared since): it is never
// replaced by what the list alone holds.
int saveChipDatabase(const ChipList& list, std::string_view fileName, bool isFullPath = false);

}  // namespace bx::chipdb
