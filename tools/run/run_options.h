// Options shared by vgacell run and vgacell demo, and the play step both end in.
#pragma once
#include <string>

#include "tools/common/commands.h"
#include "tools/run/session_player.h"

namespace tools {

struct RunOptions {
    std::string sessionPath;
    std::string configPath;  // a file or a shipped configuration's name; empty: embedded
    std::string imagePath;   // the 16-bit image to run in the emulated CPU; empty: native
    std::string cpuEngine = "interpreter";  // the CPU that runs the image
    bool printResults = true;               // the entries' results on standard output
    std::string traceLevel;                 // --trace: services, ports or all
    std::vector<std::string> failures;      // --fail SERVICE[:N]
    std::string failCall;                   // --fail-call N
    PlayerOptions player;
};

// The options a session run takes, declared on the command: the picture options always,
// the rest when full (run, not demo).
enum class RunOptionSet { DEMO, RUN };
void addRunOptions(CLI::App& command, RunOptions& options, RunOptionSet set);

// "HostReadFile:2", "ReadFile" (every call): the service and which of its calls fails.
bool parseServiceFailure(const std::string& text, ServiceFailure& failure, std::string& error);
// "12": the call number --fail-call takes, from 1 to 999,999,999.
bool parseCallNumber(const std::string& text, uint64_t& call);
// Whether every output the options name can be written, before a session spends its time.
bool checkOutputs(const PlayerOptions& player, std::string& error);
// The services --fail knows, for the help: "HostAllocObject, HostFreeObject, ...".
std::string serviceNameList();

// Loads the configuration, parses and checks the session, plays it; prints errors under
// the command's name. Returns the exit code.
int playSessionText(RunOptions& options, const std::string& path, const std::string& text,
                    const char* command);

}  // namespace tools
