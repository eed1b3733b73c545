#include "tools/run/run_options.h"

#include <cstdio>

#include "sim/cpu_host.h"
#include "tools/common/embedded_defaults.h"
#include "tools/config/config_load.h"

namespace tools {

int parseRunOptions(const Args& args, bool wantSession, RunOptions& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") return RUN_OPTIONS_HELP;
        std::string* value = nullptr;
        if (arg == "--config")
            value = &options.configPath;
        else if (arg == "--font-dir")
            value = &options.player.fontDir;
        else if (arg == "--png")
            value = &options.player.pngPath;
        else if (arg == "--planes")
            value = &options.player.planesPath;
        else if (arg == "--cells")
            value = &options.player.cellsPath;
        else if (arg == "--image")
            value = &options.imagePath;
        if (value) {
            if (i + 1 >= args.size()) {
                error = arg + " expects a value";
                return RUN_OPTIONS_BAD;
            }
            *value = args[++i];
        } else if (arg == "--stats") {
            options.player.stats = true;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option '" + arg + "'";
            return RUN_OPTIONS_BAD;
        } else if (wantSession && options.sessionPath.empty()) {
            options.sessionPath = arg;
        } else {
            error = "unexpected argument '" + arg + "'";
            return RUN_OPTIONS_BAD;
        }
    }
    if (wantSession && options.sessionPath.empty()) {
        error = "expected a SESSION file";
        return RUN_OPTIONS_BAD;
    }
    return RUN_OPTIONS_OK;
}

int playSessionText(RunOptions& options, const std::string& path, const std::string& text,
                    const char* command) {
    std::string error;
    if (options.configPath.empty())
        options.player.configuration = embeddedConfig();
    else if (!loadConfig(options.configPath, options.player.configuration, error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return 1;
    }
    Session session;
    if (!parseSession(path, text, session, error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return 1;
    }
    sim::Machine machine;
    machine.bind();
    if (!options.imagePath.empty() && !sim::loadImageDriver(machine, options.imagePath, error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return 1;
    }
    SessionPlayer player(machine, options.player, options.printResults ? stdout : nullptr);
    if (!player.check(session, error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return 1;
    }
    std::vector<std::string> problems;
    const bool clean = player.play(session, problems);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "%s: %s\n", command, problem.c_str());
    return clean ? 0 : 1;
}

}  // namespace tools
