// Loading shared libraries by name, as the program names them: a name ending
// in ".dll" (or without any extension, as LoadLibrary takes it) loads the
// shared object of the same stem, "lib<stem>.so" first, then "<stem>.so".
// A bare name is looked for in the program directory first, then on the
// system's library path; a name with a directory only there. Within a
// directory a file whose name differs only in letter case also matches, as
// names in an existing bx.ini were written for a case-blind file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bx {

// The file names tried for `name`, in order (used by openLibrary; for tests).
std::vector<std::string> libraryCandidates(std::string_view name, std::string_view programDir);

// Returns the library handle, or null; *error (when given) then says why.
void* openLibrary(std::string_view name, std::string* error = nullptr);
// The address of an exported symbol, null when missing.
void* librarySymbol(void* library, const char* symbol);
// Null is allowed.
void closeLibrary(void* library);

}  // namespace bx
