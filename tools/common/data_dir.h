// Where the shipped data (vgacell.drv, configs/, fonts/) is found: beside the executable,
// as the build tree stages it and an installation lays it out, never through a path
// compiled in.
#pragma once
#include <string>
#include <vector>

namespace tools {

constexpr const char* DATA_DIR_VARIABLE = "VGACELL_DATA_DIR";

// $VGACELL_DATA_DIR when set and not empty; else the first of <exe dir>/../share/vgacell and
// <exe dir>/share/vgacell that is a folder; else "".
std::string dataDir();
// The folders dataDir() looks in, in order, for messages.
std::vector<std::string> dataDirCandidates();
// One line for an error: where the shipped data was looked for.
std::string dataDirMissing();

}  // namespace tools
