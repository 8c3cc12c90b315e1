// Where the program's files live. The program directory is the directory of
// the running executable; the data directory (bx.ini, bxchip.cps, bx.dats,
// braxo.log, loader files) is chosen as data_dir.h describes: $BRAXO_HOME,
// else the program directory of a build tree, else the user's own data
// directory of an installed copy.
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
