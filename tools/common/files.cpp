/*
 * Reads whole files under a size limit and writes them so that a plain target changes only by a
 * final rename. writeOutputFile sorts the target into standard output, a folder, a special file or
 * a plain file, and only the last goes through a temporary file. checkOutputFile makes the same
 * distinctions beforehand without writing data. One process-wide flag remembers that standard
 * output failed.
 */
#include "tools/common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tools {

namespace {

namespace fs = std::filesystem;

bool standardOutputFailed_ = false;

// A short write can fail without setting errno; zero is then reported as an input/output error
// instead of "Success".
std::string reason(int error) { return std::strerror(error != 0 ? error : EIO); }

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from done. An interrupted
        // call is repeated; a result of zero counts as failure, which keeps the loop from
        // spinning.
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += size_t(wrote);
    }
    return true;
}

// Devices, pipes and other files that are not plain are written in place: there is nothing
// to rename over them.
bool writeInPlace(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    // Without O_CREAT, a path that has vanished since the caller's check is an error and no plain
    // file is made.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
        error = "cannot write " + path + ": " + reason(errno);
        return false;
    }
    errno = 0;
    bool written = writeAll(fd, bytes);
    int failure = errno;
    // close can report a delayed write error. An earlier failure keeps its own errno.
    if (::close(fd) != 0 && written) written = false, failure = errno;
    if (!written) error = "cannot write " + path + ": " + reason(failure);
    return written;
}

// The temporary file beside target: ".NAME.XXXXXX" in its folder.
std::string temporaryBeside(const fs::path& target) {
    // The same folder means the same file system, which rename needs. "out.res" has no parent, so
    // it gives "./.out.res.XXXXXX".
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // Appended piece by piece: GCC 12 at -O3 sees an overlapping copy in a literal +
    // temporary string that cannot overlap.
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    return (folder / name).string();
}

mode_t newFileMode() {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string outputName(const std::string& path) {
    return path == "-" ? std::string("standard output") : path;
}

void noteStandardOutputFailed() { standardOutputFailed_ = true; }
bool standardOutputFailed() { return standardOutputFailed_; }

bool readInputFile(const std::string& path, const InputLimit& limit, std::vector<uint8_t>& bytes,
                   std::string& error) {
    const bool standard = path == "-";
    const std::string name = standard ? std::string("standard input") : path;
    std::FILE* file = standard ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read " + name + ": " + reason(errno);
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    size_t got = 0;
    bool tooLong = false;
    while (!tooLong && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Tested before the block is added, so bytes never grows past the limit. Input of exactly
        // limit.bytes is accepted; one byte more is refused.
        tooLong = bytes.size() + got > limit.bytes;
        if (!tooLong) bytes.insert(bytes.end(), buffer, buffer + got);
    }
    const bool failed = !tooLong && std::ferror(file) != 0;
    if (failed) error = "cannot read " + name + ": " + reason(errno);
    if (tooLong)
        error = "cannot read " + name + ": more than " + std::to_string(limit.bytes) +
                " bytes, the most read for " + limit.what;
    if (!standard) std::fclose(file);
    // A failed read hands back no partial data.
    if (failed || tooLong) bytes.clear();
    return !failed && !tooLong;
}

bool writeOutputFile(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& error) {
    if (path == "-") {
        errno = 0;
        // The flush brings out errors that buffering would hide until exit.
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
                             std::fflush(stdout) == 0;
        if (written) return true;
        error = "cannot write standard output: " + reason(errno);
        noteStandardOutputFailed();
        return false;
    }
    std::error_code ignored;
    fs::path target = path;
    const fs::file_status status = fs::status(target, ignored);
    if (fs::is_directory(status)) {
        error = "cannot write " + path + ": expected a file, not a folder";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) return writeInPlace(path, bytes, error);
    mode_t mode = newFileMode();
    if (fs::exists(status)) {
        // Written beside the file a link names, which keeps the link; with the file's mode.
        target = fs::canonical(target, ignored);
        struct stat old;
        // Keeps the permission and special mode bits and drops the file type.
        if (::stat(target.c_str(), &old) == 0) mode = old.st_mode & 07777;
    }
    std::string temporary = temporaryBeside(target);
    // mkstemp replaces the X's in the string itself, so temporary then holds the real name.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + reason(errno);
        return false;
    }
    errno = 0;
    // mkstemp creates the file for its owner alone; the wanted mode is set before the target's
    // name points to it.
    bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes);
    int failure = errno;
    if (::close(fd) != 0 && written) written = false, failure = errno;
    if (written && std::rename(temporary.c_str(), target.c_str()) != 0)
        written = false, failure = errno;
    if (written) return true;
    ::unlink(temporary.c_str());
    // failure was saved earlier because unlink may change errno.
    error = "cannot write " + path + ": " + reason(failure);
    return false;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    return readInputFile(path, ANY_INPUT, bytes, error);
}

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::string& error) {
    return writeOutputFile(path, bytes, error);
}

bool checkOutputFile(const std::string& path, std::string& error) {
    if (path == "-") return true;
    std::error_code ignored;
    const fs::file_status status = fs::status(path, ignored);
    // The trailing slash catches a folder name that does not exist yet, which status cannot report
    // as a folder.
    if (fs::is_directory(status) || (!path.empty() && path.back() == '/')) {
        error = "cannot write " + path + ": expected a file, not a folder";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        if (::access(path.c_str(), W_OK) == 0) return true;
        error = "cannot write " + path + ": " + reason(errno);
        return false;
    }
    // Follows a link as writeOutputFile does, so the trial file is made in the folder that will
    // really be used.
    const fs::path target = fs::exists(status) ? fs::canonical(path, ignored) : fs::path(path);
    std::string temporary = temporaryBeside(target);
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + reason(errno);
        return false;
    }
    ::close(fd);
    ::unlink(temporary.c_str());
    return true;
}

}  // namespace tools
