// vgacell: the one command line (tools/common/commands.h).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/commands.h"

int main(int argc, char** argv) {
    const int status = tools::runCommandLine(tools::Args(argv + 1, argv + argc));
    // Output that never reached its file is a failure: `vgacell config dump x > /dev/full`.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vgacell: cannot write standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return status == tools::EXIT_DONE ? tools::EXIT_FAILED : status;
    }
    return status;
}
