// The sub-commands of vgacell. Each returns 0 (done), 1 (failed) or 2 (usage).
#pragma once
#include <string>
#include <vector>

namespace tools {

using Args = std::vector<std::string>;

struct Command {
    const char* name;     // "demo", or two words: "config build"
    const char* summary;  // one line for the command list
    int (*run)(const Args& args);
};

const std::vector<Command>& commands();

int runVgaReplay(const Args& args);    // vga replay
int runConfigBuild(const Args& args);  // config build
int runConfigDump(const Args& args);   // config dump
int runFontImport(const Args& args);   // font import
int runSession(const Args& args);      // run
int runDemo(const Args& args);         // demo

}  // namespace tools
