// One session played as `vgacell run` plays it, on the native build and on the 16-bit image in
// each of the two CPUs (the bench's interpreter and Unicorn), each on a fresh bench, and what
// each left compared with the native build's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host_model.h"
#include "tests/diff/session_generator.h"

namespace diff {

enum class Build { NATIVE, INTERPRETER, UNICORN };
const char* buildName(Build build);  // "native", "interpreter", "unicorn"

// What a build left: what `vgacell run --stats --planes --cells` would print and write, and
// what the bench saw besides.
struct Outcome {
    int exitCode = 0;
    std::string printed;                // results and stats on standard output
    std::vector<std::string> messages;  // errors, the host's report and faults, as printed
    uint64_t faultCount = 0;
    std::vector<uint8_t> planes;        // --planes: written before the last close (empty if not)
    std::vector<uint8_t> cells;         // --cells
    std::vector<uint8_t> finalPlanes;   // the planes after the session, closed
    std::vector<uint8_t> finalAdapter;  // registers and DAC after the session
    std::vector<uint8_t> finalState;    // the driver's data segment after the session
    std::vector<sim::HostServiceCall> services;
    uint16_t dataSegment = 0;  // the build's own: far pointers into it differ by build
};

// Configurations and fonts loaded once, shared by every case a process plays.
class Runner {
   public:
    // sourceDir: the tree holding configs/ and fonts/; imagePath: vgacell.drv.
    Runner(const std::string& sourceDir, const std::string& imagePath);
    ~Runner();

    bool ready(std::string& error) const;
    GeneratorSetup setup(uint32_t classes = CASE_ALL) const;

    Outcome play(const GeneratedCase& generated, Build build);
    // "" when the two agree, else the first thing that differs, with both values.
    static std::string firstDisagreement(const Outcome& native, const Outcome& image);
    // Plays on the native build and the image on both CPUs: "" or the first disagreement,
    // which names the CPU; *disagreeing (when given) is that image run.
    std::string compare(const GeneratedCase& generated, Build* disagreeing = nullptr);

   private:
    std::string imagePath_;
    std::string error_;
    std::vector<std::string> configNames_;
    std::vector<ScreenShape> shapes_;
    std::vector<std::vector<uint8_t>> resources_;
    std::string workDir_;  // the fonts under their configuration names, the output files
};

}  // namespace diff
