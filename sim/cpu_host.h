// The second way the bench runs the driver: the real 16-bit image (vgacell.drv), loaded and
// relocated at a paragraph of the machine's address space and executed by an emulated 386
// in real mode. The host model, the VGA model and the video BIOS are the machine's own, so
// one bench serves both builds:
//   - every procedure of the image gets a far gate: a native far call to it (the host
//     calling an entry, the renderer calling a primitive) runs the CPU until the matching
//     far return;
//   - a far call from the CPU to a gate address (the host's services in the ROM segment)
//     traps there and is made natively; the host's own stack and the words on it are those
//     of the emulated machine;
//   - INT 10h goes through the interrupt vector table to a trap that calls the BIOS model;
//     IN and OUT reach the adapter's ports; the window goes to the adapter and all other
//     memory the driver touches through the address space, so strict mode sees the image's
//     accesses as it sees the native build's;
//   - a call runs at most a budget of blocks (runs of straight-line instructions), so runaway
//     code stops the same way on every machine, sanitizers or not.
// The CPU is the bench's own interpreter (sim/cpu/), or Unicorn when asked for (its library
// loaded only then), behind the seam of sim/cpu_engine.h.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hw/far_ptr.h"
#include "sim/cpu_engine.h"

namespace sim {

class Machine;

constexpr uint16_t IMAGE_LOAD_SEGMENT = 0x0400;
// The host's stack for calls into the CPU: a page below the host's memory arena.
constexpr uint16_t CPU_STACK_SEGMENT = 0x0F00;
constexpr uint16_t CPU_STACK_TOP = 0x1000;
// Traps in the ROM segment (HOST_GATE_SEGMENT), where the CPU cannot run: where the
// outermost call returns to, and the INT 10h handler the vector table points at.
constexpr uint16_t CPU_RETURN_TRAP = 0xFFF0;
constexpr uint16_t CPU_VIDEO_BIOS_TRAP = 0xF065;
// Blocks one outermost call may run, services and nested calls included. The heaviest call
// a session can make, the longest display list of full-screen fills in the 1024 x 768 mode,
// runs about 2 x 10^8 (a fill about 33,000); a tight runaway loop reaches the budget in
// seconds, on every machine at the same instruction.
constexpr uint64_t CPU_CALL_BLOCKS = 1'000'000'000;

// What the CPU holds on entry to a call, for the tests of the entry thunks.
struct CpuEntryState {
    uint16_t espHigh = 0;  // high words of ESP and EBP
    uint16_t ebpHigh = 0;
    bool directionFlag = false;
};

struct CpuCallRecord {
    uint16_t stackBefore = 0;  // SP before the words were pushed
    uint16_t stackAfter = 0;   // SP after the far return
    uint32_t espAfter = 0;     // ESP after the far return, high word included
    bool directionFlagAfter = false;
};

class CpuHost {
   public:
    explicit CpuHost(Machine& machine);
    ~CpuHost();
    CpuHost(const CpuHost&) = delete;
    CpuHost& operator=(const CpuHost&) = delete;

    // Loads the MZ file's bytes at segment (which starts a page), relocates it, binds a gate
    // at each procedure and makes the image the machine's driver. False with a message on a
    // bad file, or when the engine cannot be started (Unicorn's library not found).
    bool load(const std::vector<uint8_t>& file, std::string& error,
              uint16_t segment = IMAGE_LOAD_SEGMENT,
              CpuEngineKind engine = CpuEngineKind::INTERPRETER);

    // A far call into the image: pushes the words in order and a return address, runs the
    // CPU until the procedure returns there; DX:AX. Nested calls (from inside a service the
    // CPU called) run on the stack where the CPU stood.
    uint32_t call(FarPtr procedure, std::span<const uint16_t> words);

    CpuEntryState entryState;              // applied to the outermost calls that follow
    void setBlockBudget(uint64_t blocks);  // per outermost call
    CpuCallRecord lastCall;                // of the last outermost call
    uint16_t imageSegment() const { return imageSegment_; }
    uint16_t dataSegment() const { return dataSegment_; }
    uint32_t moduleBytes() const { return moduleBytes_; }
    CpuEngineKind engineKind() const { return engineKind_; }

    // Instructions executed inside the image while counting is on; size profile (to
    // moduleBytes()) before turning counting on to count by image offset.
    void countInstructions(bool on);
    uint64_t instructions = 0;
    std::vector<uint64_t> profile;
    uint64_t emulationRuns = 0;

   private:
    void bindProcedureGates();
    bool runUntilReturn();
    bool interrupt(uint8_t number, uint16_t cs, uint16_t ip);
    bool serviceTrap(uint16_t offset);
    void videoBios();
    void farReturn(uint16_t wordsRemoved, uint32_t result);
    void interruptReturn();
    void fault(const std::string& what);

    Machine& machine_;
    std::unique_ptr<CpuEngine> engine_;
    CpuEngineKind engineKind_ = CpuEngineKind::INTERPRETER;
    uint64_t budget_ = CPU_CALL_BLOCKS;
    uint64_t blocksLeft_ = 0;
    uint16_t imageSegment_ = 0;
    uint16_t dataSegment_ = 0;
    uint32_t moduleBytes_ = 0;
    unsigned depth_ = 0;
    bool failed_ = false;
};

// Loads vgacell.drv (or another image) into the machine in place of the native driver.
// The CPU host lives as long as the machine's registration (until the next load into the
// same machine or unloadImageDriver).
bool loadImageDriver(Machine& machine, const std::string& path, std::string& error,
                     CpuEngineKind engine = CpuEngineKind::INTERPRETER);
CpuHost* imageDriverHost(Machine& machine);
void unloadImageDriver(Machine& machine);

}  // namespace sim
