/*
 * Boots the simulated machine for a test, carries bytes and far calls between the test and the
 * driver, and turns logged faults into a test failure at the end. Blocks from the machine's memory
 * come back as far pointers, whose words can then be passed as arguments. Every call, open
 * included, ends in the machine's gates.
 */
#include "tests/support/bench.h"

#include <gtest/gtest.h>

#include "frame/entries.h"

namespace test {

namespace {

// Keeps the offset below 16, leaving nearly 64K to count up within the segment: 0x12345 becomes
// 1234:0005. Addresses from 0x100000 up would lose their top bits in the cast.
FarPtr farOf(uint32_t linear) { return FarPtr{uint16_t(linear & 15), uint16_t(linear >> 4)}; }

}  // namespace

Bench::Bench(BenchOptions options) : machine_(sim::MachineOptions{options.strict}) {
    machine_.bind();
}

Bench::~Bench() {
    const sim::FaultLog& log = machine_.faults;
    if (log.count() != 0) {
        std::string text;
        for (const std::string& line : log.lines()) text += "  " + line + "\n";
        // The count can exceed the lines kept: 40 faults with 32 lines add "... and 8 more".
        if (log.count() > log.lines().size())
            text += "  ... and " + std::to_string(log.count() - log.lines().size()) + " more\n";
        ADD_FAILURE() << "the bench recorded " << log.count() << " fault(s):\n" << text;
    }
}

sim::Machine& Bench::machine() { return machine_; }
sim::VgaModel& Bench::vga() { return machine_.vga; }
sim::HostModel& Bench::host() { return machine_.host; }

FarPtr Bench::hostBlock(uint32_t bytes) {
    const uint32_t linear =
        machine_.memory.allocate(bytes, sim::RegionOwner::TEST_BLOCK, "test block");
    // ADD_FAILURE does not stop the test, so the caller still gets 0:0 back.
    if (linear == 0) ADD_FAILURE() << "the bench's host memory is full";
    return farOf(linear);
}

FarPtr Bench::hostBytes(const std::vector<uint8_t>& bytes) {
    const FarPtr at = hostBlock(uint32_t(bytes.size()));
    write(at, bytes);
    return at;
}

std::vector<uint8_t> Bench::read(FarPtr at, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    // The step is 16 bits wide, so index 0x10000 reads the first byte again.
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = machine_.memory.hostRead(linearAddress(farAdd(at, uint16_t(i))));
    return bytes;
}

void Bench::write(FarPtr at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        machine_.memory.hostWrite(linearAddress(farAdd(at, uint16_t(i))), bytes[i]);
}

uint16_t Bench::readWord(FarPtr at) {
    const std::vector<uint8_t> bytes = read(at, 2);
    return uint16_t(bytes[0] | bytes[1] << 8);
}

uint32_t Bench::callEntry(uint16_t slot, const std::vector<uint16_t>& words) {
    return callFar(machine_.entry(slot), words);
}

uint32_t Bench::callFar(FarPtr procedure, const std::vector<uint16_t>& words) {
    return machine_.gates.call(procedure, std::span<const uint16_t>(words));
}

int16_t Bench::open(const std::vector<uint8_t>& resource) {
    // Stored before the call, so the handle can be read even when the open fails.
    resourceHandle_ = machine_.host.createResource(resource);
    const FarPtr table = machine_.host.servicesTable();
    return int16_t(callEntry(1, {table.segment, table.offset, uint16_t(resourceHandle_ >> 16),
                                 uint16_t(resourceHandle_), 0, 0, 0}));
}

std::vector<std::string> Bench::faults() const { return machine_.faults.lines(); }

void Bench::clearFaults() { machine_.faults.clear(); }

}  // namespace test
