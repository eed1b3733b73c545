// vgacell: the one command line (tools/common/commands.h).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/common/commands.h"
#include "tools/common/files.h"

int main(int argc, char** argv) {
    // Past a file-size limit a write fails with EFBIG instead of killing the process, so the
    // partial output is removed and the cause told.
    std::signal(SIGXFSZ, SIG_IGN);
    const int status = tools::runCommandLine(tools::Args(argv + 1, argv + argc));
    // Output that never reached its file is a failure: `vgacell config dump x > /dev/full`.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!flushed && !tools::standardOutputFailed()) {
        std::fprintf(stderr, "vgacell: cannot write standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
    }
    if (!flushed) return status == tools::EXIT_DONE ? tools::EXIT_FAILED : status;
    return status;
}
