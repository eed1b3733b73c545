// Plays a parsed session on a bench machine: opens the driver with a configuration, makes
// each entry call as the host would, prints what the entries return, closes the driver and
// reports what the host model found.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/renderer.h"
#include "tools/run/session.h"

namespace tools {

struct PlayerOptions {
    std::vector<uint8_t> configuration;  // the binary resource
    std::string fontDir;                 // empty: the embedded font
    bool stats = false;                  // port writes, video reads, video writes per call
    // Written from the screen as it stands before the last DrvClose; empty: not written.
    std::string pngPath;     // the visible screen
    std::string planesPath;  // the four planes, plane 0 first, 128 KB each
    std::string cellsPath;   // the CellBuffer
};

class SessionPlayer {
   public:
    // out: where results and stats are printed; null prints nothing.
    SessionPlayer(sim::Machine& machine, PlayerOptions options, std::FILE* out);

    // Checks what parsing cannot: the display lists, and that screen entries come only while
    // the driver is open. error names the file and line.
    bool check(const Session& session, std::string& error);
    // Opens, plays every call, captures the screen, closes. False when the driver failed to
    // open or the host model found faults or unreturned resources (listed in problems).
    bool play(const Session& session, std::vector<std::string>& problems);

   private:
    bool openDriver(std::vector<std::string>& problems, int line);
    void closeDriver();
    uint32_t call(const SessionCall& call);
    std::vector<uint16_t> pushWords(const SessionCall& call);
    FarPtr placeBytes(const std::vector<uint8_t>& bytes);
    uint32_t drawGraphic(const SessionCall& call);
    void printResult(const SessionCall& call, uint32_t result);
    void writeOutputs(std::vector<std::string>& problems);
    FarPtr cellBlock() const;

    sim::Machine& machine_;
    PlayerOptions options_;
    std::FILE* out_;
    sim::Renderer renderer_;
    bool open_ = false;
    FarPtr infoBuffer_{};
    FarPtr fitWord_{};
    std::vector<uint32_t> callBlocks_;  // host memory placed for the current call
};

}  // namespace tools
