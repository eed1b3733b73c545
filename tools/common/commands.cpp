#include "tools/common/commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#ifndef VGACELL_VERSION
#define VGACELL_VERSION "unknown"
#endif
#ifndef VGACELL_COMMIT
#define VGACELL_COMMIT ""
#endif

namespace tools {

namespace {

// "vgacell config build": the app and the sub-commands the command line selected.
std::string commandName(const CLI::App& app) {
    std::string name = "vgacell";
    const CLI::App* at = &app;
    while (!at->get_subcommands().empty()) {
        at = at->get_subcommands().front();
        name += " " + at->get_name();
    }
    return name;
}

Args prefixed(std::initializer_list<const char*> words, const Args& args) {
    Args all(words.begin(), words.end());
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

}  // namespace

std::string versionText() {
    const std::string commit = VGACELL_COMMIT;
    return std::string(VGACELL_VERSION) + (commit.empty() ? "" : " (commit " + commit + ")");
}

int commandFailed(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", command.c_str(), message.c_str());
    return EXIT_FAILED;
}

int usageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n(see '%s --help')\n", command.c_str(), message.c_str(),
                 command.c_str());
    return EXIT_USAGE;
}

int runCommandLine(const Args& args) {
    CLI::App app{
        "vgacell: a loadable display driver for a character-cell host, on a bench of "
        "software models of the PC it drives.",
        "vgacell"};
    app.set_version_flag("--version", "vgacell " + versionText());
    app.require_subcommand(1);
    app.footer("'vgacell COMMAND --help' describes one command.");
    CommandStatus status;
    addDemoCommand(app, status);
    addRunCommand(app, status);
    addConfigCommands(app, status);
    addFontCommands(app, status);
    addVgaCommands(app, status);
    if (!args.empty() && !args[0].empty() && args[0][0] != '-' &&
        app.get_subcommands([&](const CLI::App* command) { return command->get_name() == args[0]; })
            .empty())
        return usageError("vgacell", "unknown command '" + args[0] + "'");
    Args reversed(args.rbegin(), args.rend());  // CLI11 takes the words last first
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return EXIT_DONE;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return EXIT_DONE;
    } catch (const CLI::ParseError& error) {
        return usageError(commandName(app), error.what());
    }
    return status.code;
}

int runVgaReplay(const Args& args) { return runCommandLine(prefixed({"vga", "replay"}, args)); }
int runConfigBuild(const Args& args) { return runCommandLine(prefixed({"config", "build"}, args)); }
int runConfigDump(const Args& args) { return runCommandLine(prefixed({"config", "dump"}, args)); }
int runFontImport(const Args& args) { return runCommandLine(prefixed({"font", "import"}, args)); }
int runSession(const Args& args) { return runCommandLine(prefixed({"run"}, args)); }
int runDemo(const Args& args) { return runCommandLine(prefixed({"demo"}, args)); }

}  // namespace tools
