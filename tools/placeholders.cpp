// Sub-commands not built yet answer so, until their own files replace these.
#include <cstdio>

#include "tools/commands.h"

namespace tools {

namespace {
int notYet(const char* name) {
    std::fprintf(stderr, "vgacell %s: not available in this build yet\n", name);
    return 1;
}
}  // namespace

int runSession(const Args&) { return notYet("run"); }
int runDemo(const Args&) { return notYet("demo"); }

}  // namespace tools
