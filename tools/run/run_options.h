// Options shared by vgacell run and vgacell demo, and the play step both end in.
#pragma once
#include <string>

#include "tools/common/commands.h"
#include "tools/run/session_player.h"

namespace tools {

struct RunOptions {
    std::string sessionPath;
    std::string configPath;    // empty: the embedded configuration
    std::string imagePath;     // the 16-bit image to run in the emulated CPU; empty: native
    bool printResults = true;  // the entries' results on standard output
    PlayerOptions player;
};

constexpr int RUN_OPTIONS_OK = 0;
constexpr int RUN_OPTIONS_HELP = 1;
constexpr int RUN_OPTIONS_BAD = 2;

// wantSession: a positional SESSION argument is required (run) or refused (demo).
int parseRunOptions(const Args& args, bool wantSession, RunOptions& options, std::string& error);

// Loads the configuration, parses and checks the session, plays it; prints errors under
// the command's name. Returns the exit code.
int playSessionText(RunOptions& options, const std::string& path, const std::string& text,
                    const char* command);

}  // namespace tools
