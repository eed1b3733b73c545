// What the Unicorn engine (sim/cpu_unicorn.cpp) decides about the library before it runs the
// image, and what it counts while it runs: exposed for its tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Unicorn 2.0.x: the release whose splitting of unaligned accesses the engine knows.
bool unicornVersionKnown(unsigned major, unsigned minor, std::string& why);

// One access the load-time probe saw reach a callback: its size and how deep below the frame
// that started the CPU the callback ran.
struct ProbeAccess {
    unsigned size = 0;
    uintptr_t depth = 0;
};

// Where the halves of split accesses arrive, told from the probe's accesses in the probe's
// order: an odd word read, an even one, an odd word store, an even one, an odd dword read, an
// odd dword store, an aligned dword read. False with the reason when they do not fit.
struct SplitDepths {
    uintptr_t read = 0;
    uintptr_t store = 0;
};
bool classifySplitAccesses(const std::vector<ProbeAccess>& seen, SplitDepths& depths,
                           std::string& why);

// Split dword reads the Unicorn engines of this process have met, and the first KEPT of them:
// where each began, the instruction that made it (linear; 0 when none was found) and whether
// that was one that pops the stack (pop, ret, popad, leave).
struct SplitDwordReads {
    static constexpr size_t KEPT = 4096;
    struct Read {
        uint32_t at = 0;
        uint32_t instruction = 0;
        bool popsTheStack = false;
    };
    uint64_t count = 0;
    std::vector<Read> first;
};
SplitDwordReads& unicornSplitDwordReads();

}  // namespace sim
