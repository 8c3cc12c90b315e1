// The chip database file bxchip.cps: records "[...]" in GBK (or UTF-8, when
// an operator saved it so) with CRLF line ends; text outside brackets is
// ignored. Loading keeps every record that parses and reports the others.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chipdb/chip_list.h"

namespace bx::chipdb {

struct DroppedChipRecord {
    int line = 0;        // 1-based line of the record's "["
    std::string model;   // the MODULE: text when it could be found, else empty
    std::string reason;  // the first reason the record was refused
};

struct ChipLoadReport {
    std::vector<DroppedChipRecord> dropped;
};

enum ChipDbStatus : int {
    ChipDbOk = 0,
    ChipDbCannotOpen = 1,  // missing or unreadable file: the list is empty
};

// Reads a database file. With isFullPath false the name is taken relative to
// the data directory (start-up passes "bxchip.cps" so). The list receives
// every record that parses, in file order, and the file's encoding.
int loadChipDatabase(std::string_view fileName, bool isFullPath, ChipList* out,
                     ChipLoadReport* report = nullptr);

// The same on the file's bytes. A record whose "]" is missing or further
// than 1023 characters from its "[" is dropped and reading goes on at the
// next "["; without any further "]" reading ends there.
void readChipDatabase(std::string_view bytes, ChipList* out, ChipLoadReport* report = nullptr);

// The whole file text (UTF-8): every record followed by an empty line.
std::string formatChipDatabase(const ChipList& list);

// Writes the list through a temporary file renamed over the old one, in the
// list's encoding (UTF-8 instead when GBK cannot hold some character, so
// nothing is lost). Relative to the data directory unless isFullPath.
// Returns 1 on success, 0 when the file could not be written (the old file is
// then untouched).
int saveChipDatabase(const ChipList& list, std::string_view fileName, bool isFullPath = false);

}  // namespace bx::chipdb
