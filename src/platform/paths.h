// Where the program's files live. The program directory is the directory of
// the running executable; the data directory (bx.ini, bxchip.cps, bx.dats,
// braxo.log, loader files) is $BRAXO_HOME when that is set and not empty,
// else the program directory.
#pragma once

#include <string>
#include <string_view>

namespace bx {

std::string programDir();  // no trailing slash
std::string dataDir();     // no trailing slash

// dir + "/" + name (no doubled slash; name alone when dir is empty; name as
// it is when it is absolute).
std::string joinPath(std::string_view dir, std::string_view name);
std::string programPath(std::string_view name);
std::string dataPath(std::string_view name);

// The directory part of a path (without the slash), "." when it has none.
std::string dirName(std::string_view path);
// The part after the last slash.
std::string baseName(std::string_view path);

}  // namespace bx
