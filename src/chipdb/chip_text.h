// The text form of one chip record, as bxchip.cps stores it between "[" and
// "]" (and as the add-model dialog takes it from the operator).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chipdb/chip_record.h"

namespace bx::chipdb {

// A number that loaded with only the low bits its field holds.
struct ChipValueCut {
    std::string note;  // keyword, the typed text, the field's width, the value kept
    size_t at = 0;     // offset of the keyword in the record body
};

// Parses one record body (UTF-8, without the brackets). Every keyword is
// found by its first occurrence anywhere in the text. Numbers are read as
// the format does (decimal digits with other characters skipped, or a signed
// decimal for PORTDEF:< and SUBSERIES:), and each field keeps the low bits
// that fit it. Null when a keyword is missing or malformed or a limit is
// broken; *reason (when given) says which, and *failedAt (when given) the
// offset of the keyword whose value failed (npos when none applies).
// *cuts (when given) receives every value that did not fit its field.
std::unique_ptr<ChipRecord> parseChipRecord(std::string_view text, std::string* reason = nullptr,
                                            size_t* failedAt = nullptr,
                                            std::vector<ChipValueCut>* cuts = nullptr);

// Appends the record's text form: "[", the keyword lines with CRLF line ends
// in the writer's fixed order, "]\r\n".
void formatChipRecord(const ChipRecord& record, std::string& out);

// Reads the fields of a record body without building it (used by the parser
// and by the read-back check of makeChipRecord). False with *reason on failure.
bool readChipFields(std::string_view text, ChipFields* fields, std::string* reason,
                    size_t* failedAt = nullptr, std::vector<ChipValueCut>* cuts = nullptr);

// The text form of plain fields (what formatChipRecord writes for them).
void formatChipFields(const ChipFields& fields, std::string& out);

}  // namespace bx::chipdb
