// The vgacell command line: one CLI11 app; each command group declares its sub-command beside
// its own code (its options, help text and the function it runs). Exit codes: 0 done,
// 1 failed, 2 usage.
#pragma once
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tools {

using Args = std::vector<std::string>;

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Where a command's callback leaves its exit code.
struct CommandStatus {
    int code = EXIT_DONE;
};

void addDemoCommand(CLI::App& app, CommandStatus& status);     // demo
void addRunCommand(CLI::App& app, CommandStatus& status);      // run
void addShowCommand(CLI::App& app, CommandStatus& status);     // show
void addConfigCommands(CLI::App& app, CommandStatus& status);  // config build | dump | list
void addFontCommands(CLI::App& app, CommandStatus& status);    // font import | show | export
void addVgaCommands(CLI::App& app, CommandStatus& status);     // vga replay

// The whole command line, without the program name; returns the exit code.
int runCommandLine(const Args& args);
// "1.0.0 (commit 1234abc)".
std::string versionText();

// A failure under the command's name on standard error: "vgacell run: cannot read x: ...".
int commandFailed(const std::string& command, const std::string& message);
// A usage error in the same style, with where to read more; exit code 2.
int usageError(const std::string& command, const std::string& message);

// One command with its arguments, as the tests and other programs call them.
int runVgaReplay(const Args& args);    // vga replay
int runConfigBuild(const Args& args);  // config build
int runConfigDump(const Args& args);   // config dump
int runFontImport(const Args& args);   // font import
int runSession(const Args& args);      // run
int runDemo(const Args& args);         // demo

}  // namespace tools
