/*
 * Keeps the table of gates by linear address and carries out far calls through it. A call looks up
 * its gate, compares the word count and only then runs the procedure; a failed check records a
 * fault and returns 0, which a procedure may also return, so the fault log tells them apart.
 */
#include "sim/far_gates.h"

#include <cstdio>

namespace sim {

namespace {

std::string farText(FarPtr address) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", address.segment, address.offset);
    return text;
}

}  // namespace

FarGates::FarGates(AddressSpace& memory, FaultLog& faults) : memory_(memory), faults_(faults) {}

void FarGates::bind(FarPtr address, const std::string& name, uint16_t wordCount,
                    GateProcedure procedure) {
    // Binding an address again, even under another segment:offset spelling, replaces the earlier
    // gate.
    gates_[linearAddress(address)] = Gate{name, wordCount, std::move(procedure)};
}

void FarGates::unbind(FarPtr address) { gates_.erase(linearAddress(address)); }

const Gate* FarGates::find(FarPtr address) const {
    const auto found = gates_.find(linearAddress(address));
    return found == gates_.end() ? nullptr : &found->second;
}

uint32_t FarGates::call(FarPtr address, std::span<const uint16_t> words) {
    // Counted before the checks, so calls that end in a fault are included.
    ++calls;
    const Gate* gate = find(address);
    if (gate == nullptr) {
        faults_.record("far call to " + farText(address) +
                       ", where no procedure is: " + memory_.describe(linearAddress(address)));
        return 0;
    }
    if (words.size() != gate->wordCount) {
        faults_.record("far call to " + gate->name + " at " + farText(address) + " with " +
                       std::to_string(words.size()) + " words; it removes " +
                       std::to_string(gate->wordCount));
        return 0;
    }
    // A copy: the procedure may bind or unbind gates while it runs.
    const GateProcedure procedure = gate->procedure;
    return procedure(words);
}

}  // namespace sim
