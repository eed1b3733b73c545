// The CPU that runs the image for CpuHost: the bench's own interpreter (sim/cpu/), or Unicorn
// (sim/cpu_unicorn.cpp, its library loaded only when that engine is asked for). CpuHost keeps
// the calls, the traps to the host's services and the video BIOS; an engine only runs code
// from a state to a stop and reaches memory and ports as the machine's bench does.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/cpu/cpu.h"

namespace sim {

class Machine;

enum class CpuEngineKind : uint8_t { INTERPRETER, UNICORN };
const char* cpuEngineName(CpuEngineKind kind);
// "interpreter" or "unicorn"; false for anything else.
bool parseCpuEngine(const std::string& text, CpuEngineKind& kind);

class CpuEngine {
   public:
    virtual ~CpuEngine() = default;
    virtual void getState(cpu::CpuState& state) = 0;
    virtual void setState(const cpu::CpuState& state) = 0;
    // Runs from the state set until a stop (cpu::Stop, never NONE); a fetch outside the
    // code range, where the host's traps are, is OUTSIDE_CODE. budget: blocks left, written
    // back.
    virtual cpu::Stop run(uint64_t& budget, cpu::StopReport& report) = 0;
    // Instructions executed inside the code, into *total and, when profile is not null (one
    // counter per byte from the code's start), by address.
    virtual void countInstructions(bool on, uint64_t* total, std::vector<uint64_t>* profile) = 0;
};

// Both run code in [codeStart, codeEnd) (linear, in the machine's memory) and reach every other
// byte through the machine's address space, the window through its VGA model.
std::unique_ptr<CpuEngine> makeInterpreterEngine(Machine& machine, uint32_t codeStart,
                                                 uint32_t codeEnd, std::string& error);
std::unique_ptr<CpuEngine> makeUnicornEngine(Machine& machine, uint32_t codeStart, uint32_t codeEnd,
                                             std::string& error);

}  // namespace sim
