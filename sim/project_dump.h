// What a programmer received, for people to read: the last accepted
// download project written to a directory as project.bin (opened: header
// deciphered, payload restored) and project.txt (its fields described).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bx::sim {

inline constexpr char kDumpProjectFile[] = "project.bin";
inline constexpr char kDumpDescriptionFile[] = "project.txt";

// The description of an opened project: header fields, file names, the
// options section (decoded and as bytes), the chip section (type id, model,
// regions, bytes), the image directory with size and checksum, the loader
// and the limit. `programmer` (the programmer's id as text) heads it.
std::string describeProject(const uint8_t* opened, size_t length, const std::string& programmer);

// Writes both files into dir (created when missing), each atomically, the
// description first. False with *error.
bool writeProjectDump(const std::string& dir, const std::vector<uint8_t>& opened,
                      const std::string& programmer, std::string* error);

// Both files into dir (the last project of any programmer) and into
// dir/<programmer>/ (the last project of that programmer), so that what each
// programmer of a rack received can be checked. The programmer's id must be
// a plain name of hexadecimal digits. False with *error.
bool writeProgrammerDumps(const std::string& dir, const std::vector<uint8_t>& opened,
                          const std::string& programmer, std::string* error);

}  // namespace bx::sim
