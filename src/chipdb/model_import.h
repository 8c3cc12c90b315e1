// Chip records from device parameter files: ".prm" (one block size for the
// whole flash) and ".pr5" (block groups: code flash, optionally data flash).
// The family comes from the family table: the first entry whose import key
// occurs in the device name.
//
// .prm, as read here (the text is upper-cased first):
//   FNAME=<device name>
//   BLKNUM=<block count>
//   <a line holding "0", a space and the end address of block 0 in hex>
// .pr5:
//   FNAME=<device name>
//   BLKNUM=<total block count>
//   BLK=1, <start> <end of the group's first block> <block count>
//   BLK=2, <start> <end of the group's first block> <block count>  (data flash)
// Line ends may be CR LF, CR or LF; the file may be GBK or UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "chipdb/chip_record.h"
#include "chipdb/family_table.h"

namespace bx::chipdb {

constexpr size_t kImportNameMax = 979;

// Null when the file cannot be read or does not give a record; *reason
// (when given) then says why.
std::unique_ptr<ChipRecord> importPrmFile(const std::string& path, const FamilyTable& table,
                                          std::string* reason = nullptr);
std::unique_ptr<ChipRecord> importPr5File(const std::string& path, const FamilyTable& table,
                                          std::string* reason = nullptr);

// The same on the file's text (UTF-8).
std::unique_ptr<ChipRecord> parsePrmText(std::string_view text, const FamilyTable& table,
                                         std::string* reason = nullptr);
std::unique_ptr<ChipRecord> parsePr5Text(std::string_view text, const FamilyTable& table,
                                         std::string* reason = nullptr);

// Upper-cases a to z only (other bytes, UTF-8 sequences too, stay).
std::string upperAscii(std::string_view text);

}  // namespace bx::chipdb
