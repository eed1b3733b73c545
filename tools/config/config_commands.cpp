// vgacell config build | dump: the authoring tools of the configuration resource.
#include <cstdio>
#include <string>

#include "tools/common/commands.h"
#include "tools/config/config_json.h"
#include "tools/config/config_load.h"

namespace tools {

namespace {

constexpr const char* BUILD_USAGE =
    "usage: vgacell config build IN.json -o OUT.res\n"
    "Builds the binary configuration resource from its JSON form.\n";
constexpr const char* DUMP_USAGE =
    "usage: vgacell config dump IN.res [-o OUT.json]\n"
    "Prints a configuration resource (binary, or JSON to normalise) in its JSON form;\n"
    "building the output gives back the same bytes.\n";

struct InOut {
    std::string in;
    std::string out;
};

// Returns 0 when parsed, 2 on a usage error, -1 when help was asked for.
int parseInOut(const Args& args, const char* usage, bool outRequired, InOut& files) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(usage, stdout);
            return -1;
        }
        if (args[i] == "-o" && i + 1 < args.size()) {
            files.out = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            std::fprintf(stderr, "unknown option '%s'\n%s", args[i].c_str(), usage);
            return 2;
        } else if (files.in.empty()) {
            files.in = args[i];
        } else {
            std::fprintf(stderr, "unexpected argument '%s'\n%s", args[i].c_str(), usage);
            return 2;
        }
    }
    if (files.in.empty() || (outRequired && files.out.empty())) {
        std::fputs(usage, stderr);
        return 2;
    }
    return 0;
}

int fail(const std::string& error) {
    std::fprintf(stderr, "vgacell: %s\n", error.c_str());
    return 1;
}

}  // namespace

int runConfigBuild(const Args& args) {
    InOut files;
    const int usage = parseInOut(args, BUILD_USAGE, true, files);
    if (usage != 0) return usage < 0 ? 0 : usage;
    std::vector<uint8_t> resource;
    std::string error;
    if (!buildConfigFile(files.in, resource, error)) return fail(error);
    if (!writeWholeFile(files.out, resource, error)) return fail(error);
    return 0;
}

int runConfigDump(const Args& args) {
    InOut files;
    const int usage = parseInOut(args, DUMP_USAGE, false, files);
    if (usage != 0) return usage < 0 ? 0 : usage;
    std::vector<uint8_t> resource;
    std::string error;
    std::string text;
    if (!loadConfig(files.in, resource, error)) return fail(error);
    if (!dumpConfigJson(resource, text, error)) return fail(files.in + ": " + error);
    if (files.out.empty()) {
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (!writeWholeFile(files.out, std::vector<uint8_t>(text.begin(), text.end()), error))
        return fail(error);
    return 0;
}

}  // namespace tools
