// Plays a parsed session on a bench machine: opens the driver with a configuration, makes
// each entry call as the host would, prints what the entries return, closes the driver and
// reports what the host model found.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/session_play.h"
#include "sim/machine.h"
#include "sim/renderer.h"
#include "tools/run/host_calls.h"
#include "tools/run/picture.h"
#include "tools/run/session.h"

namespace tools {

// What --trace shows under each session line: the host services called (with arguments
// and results) and BIOS mode changes; PORTS adds the adapter's port writes; ALL adds the
// window reads and writes counted over the line.
enum class TraceLevel { NONE, SERVICES, PORTS, ALL };

// A host service made to fail: its nth call from the start of the run (0: every call).
struct ServiceFailure {
    uint16_t offset = 0;
    uint64_t call = 0;
};

struct PlayerOptions {
    std::vector<uint8_t> configuration;  // the binary resource
    std::string fontDir;                 // empty: the embedded font and the shipped ones
    bool stats = false;                  // port writes, video reads, video writes per call
    TraceLevel trace = TraceLevel::NONE;
    std::vector<ServiceFailure> failures;
    uint64_t failCall = 0;  // the nth host service call of any service fails (0: none)
    // Written from the screen as it stands before the last DrvClose ("-": standard output;
    // empty: not written).
    std::string pngPath;     // the visible screen
    std::string planesPath;  // the four planes, plane 0 first, 128 KB each
    std::string cellsPath;   // the CellBuffer
    std::string framesDir;   // a picture after every session line: 0001-WriteText.png ...
    PictureOptions picture;
    // Planes put in place of the driver's before the screen is taken, to show a dump made
    // elsewhere: plane 0 first, 128 KB each, or 64 KB each where the adapter had no bank
    // register (empty: the screen as the session left it).
    std::vector<uint8_t> shownPlanes;
};

class SessionPlayer {
   public:
    // out: where results, stats and the trace are printed; null prints nothing.
    SessionPlayer(sim::Machine& machine, PlayerOptions options, std::FILE* out);

    // Checks what parsing cannot: the display lists, and that screen entries come only while
    // the driver is open. error names the file and line.
    bool check(const Session& session, std::string& error);
    // Opens, plays every call, captures the screen, closes. False when the driver failed to
    // open, an output could not be written, or the host model found faults or unreturned
    // resources (all listed in problems, the host's report on every path).
    bool play(const Session& session, std::vector<std::string>& problems);

   private:
    // The screen as it stood before a close, for the outputs.
    struct Screen {
        bool taken = false;
        sim::Frame frame;
        std::vector<uint8_t> planes;
        std::vector<uint8_t> cells;
    };

    bool openDriver(std::vector<std::string>& problems, int line);
    void closeDriver();
    uint32_t call(const SessionCall& call);
    // Where this player's calls place their bytes and buffers: in the machine's memory, for
    // the call's length.
    formats::CallMemory callMemory();
    std::vector<uint16_t> pushWords(const SessionCall& call);
    FarPtr placeBytes(const std::vector<uint8_t>& bytes);
    uint32_t drawGraphic(const SessionCall& call);
    void printResult(const SessionCall& call, uint32_t result);
    Screen takeScreen();
    void writeOutputs(const Screen& screen, std::vector<std::string>& problems);
    bool writeFrame(size_t index, const std::string& entry, std::vector<std::string>& problems);
    // One --stats line: the counts since before, under what ("open", "3 WriteText", "close").
    void printStats(const std::string& what, const sim::VgaCounters& before);
    void printTrace(const std::string& heading, size_t firstCall, const sim::VgaCounters& before,
                    uint8_t modeBefore);
    FarPtr cellBlock() const;

    sim::Machine& machine_;
    PlayerOptions options_;
    std::FILE* out_;
    sim::Renderer renderer_;
    FontSource fonts_;
    bool open_ = false;
    FarPtr infoBuffer_{};
    FarPtr fitWord_{};
    std::vector<uint32_t> callBlocks_;  // host memory placed for the current call
};

}  // namespace tools
