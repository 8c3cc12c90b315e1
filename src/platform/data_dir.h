// How a program finds its data directory (bx.ini, bxchip.cps, bx.dats, logs,
// loader files). In order:
//   1. $BRAXO_HOME when set and not empty;
//   2. the program directory, when the user may write it and it is not an
//      installed copy (the build tree: its bin/ holds the data files);
//   3. for an installed copy (the shipped data at <program dir>/../../share/braxo),
//      $XDG_DATA_HOME/braxo, by default ~/.local/share/braxo, created on first
//      use and seeded with copies of the shipped files, which are never written.
#pragma once

#include <string>

namespace bx {

// Where an installed copy keeps its shipped data, relative to the program
// directory.
inline constexpr const char* kShippedDataFromProgramDir = "../../share/braxo";

struct DataDirInputs {
    std::string braxoHome;  // $BRAXO_HOME
    std::string programDir;
    std::string xdgDataHome;  // $XDG_DATA_HOME
    std::string home;         // $HOME, else the password database's entry
};

enum class DataDirKind { BraxoHome, ProgramDir, UserData };

struct DataDirChoice {
    DataDirKind kind = DataDirKind::ProgramDir;
    std::string dir;         // no trailing slash
    std::string shippedDir;  // the shipped data to seed from (UserData only)
};

// The environment and program directory of this process.
DataDirInputs currentDataDirInputs();
// Which directory the rule above picks. Looks at the file system (the
// program directory's mode, the shipped data) but changes nothing.
DataDirChoice chooseDataDir(const DataDirInputs& in);
// Creates `dir` (with its parents) and copies into it every file of
// `shippedDir` (recursively) that it does not hold yet. Files already there
// are never touched. Returns false with `problem` naming the path and the
// reason when that fails.
bool seedDataDir(const std::string& dir, const std::string& shippedDir, std::string* problem);

// A line for --help texts: where the data directory is and why.
std::string describeDataDir();

}  // namespace bx
