// Far-call gates: far addresses (segment:offset) bound to native procedures. A procedure
// takes its argument words in push order and returns DX:AX. Each gate declares how many
// words it removes; a caller that pushed another number would unbalance the stack on DOS,
// so the bench records that as a fault and does not make the call.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>

#include "hw/far_ptr.h"
#include "sim/address_space.h"

namespace sim {

using GateProcedure = std::function<uint32_t(std::span<const uint16_t> words)>;

struct Gate {
    std::string name;
    uint16_t wordCount = 0;
    GateProcedure procedure;
};

class FarGates {
   public:
    FarGates(AddressSpace& memory, FaultLog& faults);

    void bind(FarPtr address, const std::string& name, uint16_t wordCount, GateProcedure procedure);
    void unbind(FarPtr address);
    // The gate a far call to this address reaches (the same linear address is the same
    // code, whatever segment:offset spells it), or null.
    const Gate* find(FarPtr address) const;

    // A far call as the driver or the host makes it.
    uint32_t call(FarPtr address, std::span<const uint16_t> words);

    uint64_t calls = 0;

   private:
    AddressSpace& memory_;
    FaultLog& faults_;
    std::unordered_map<uint32_t, Gate> gates_;
};

}  // namespace sim
