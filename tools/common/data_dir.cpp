/*
 * Finds the shipped data folder at run time from an environment variable or the running
 * executable's place. dataDirCandidates decides the list, dataDir picks the first real folder from
 * it, and dataDirMissing words the error from the same list, so the message matches the search.
 */
#include "tools/common/data_dir.h"

#include <cstdlib>
#include <filesystem>

namespace tools {

namespace {

namespace fs = std::filesystem;

fs::path executableDir() {
    // Linux keeps this link to the running binary. If it cannot be read, the empty path leaves
    // callers without a candidate.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

}  // namespace

std::vector<std::string> dataDirCandidates() {
    const char* variable = std::getenv(DATA_DIR_VARIABLE);
    // A set variable is the sole candidate, so a wrong value is reported rather than hidden by a
    // fallback.
    if (variable != nullptr && *variable != 0) return {variable};
    const fs::path dir = executableDir();
    if (dir.empty()) return {};
    // /usr/bin/vgacell gives /usr/share/vgacell, then /usr/bin/share/vgacell.
    return {(dir.parent_path() / "share" / "vgacell").string(),
            (dir / "share" / "vgacell").string()};
}

std::string dataDir() {
    for (const std::string& candidate : dataDirCandidates()) {
        std::error_code error;
        if (fs::is_directory(candidate, error)) return candidate;
    }
    return "";
}

std::string dataDirMissing() {
    std::string where;
    for (const std::string& candidate : dataDirCandidates())
        where += (where.empty() ? "" : " or ") + candidate;
    const char* variable = std::getenv(DATA_DIR_VARIABLE);
    const bool set = variable != nullptr && *variable != 0;
    std::string text = "the shipped data is not at " +
                       (where.empty() ? "the executable's folder" : where) +
                       (set ? std::string(", where ") + DATA_DIR_VARIABLE + " points"
                            : std::string(" (set ") + DATA_DIR_VARIABLE + " to its folder)");
    // A build that made the executable alone has not staged the data beside it.
    const fs::path dir = executableDir();
    std::error_code error;
    if (!set && !dir.empty() && fs::is_regular_file(dir / "CMakeCache.txt", error))
        text += "; this is a build folder: 'cmake --build " + dir.string() +
                " --target vgacell_data' stages the data";
    return text;
}

}  // namespace tools
