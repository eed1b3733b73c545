// vgacell: the one command line. Sub-commands register in tools/commands.h.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/commands.h"

namespace {

void printUsage(std::FILE* out) {
    std::fprintf(out, "usage: vgacell COMMAND [ARGS]\n\ncommands:\n");
    for (const tools::Command& command : tools::commands())
        std::fprintf(out, "  %-16s %s\n", command.name, command.summary);
    std::fprintf(out, "\n'vgacell COMMAND --help' describes one command.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(stdout);
        return 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // Two-word commands ("config build") are matched before one-word ones.
    for (const tools::Command& command : tools::commands()) {
        const std::string full = command.name;
        const auto space = full.find(' ');
        if (space == std::string::npos) {
            if (full == name) return command.run(args);
        } else if (full.substr(0, space) == name && !args.empty() &&
                   args[0] == full.substr(space + 1)) {
            return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    std::fprintf(stderr, "vgacell: unknown command '%s'\n", name.c_str());
    printUsage(stderr);
    return 2;
}
