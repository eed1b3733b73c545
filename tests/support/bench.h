// The test bench: one booted machine (address space, VGA model, video BIOS, host model) with
// the driver loaded natively, bound as the machine the core's hw:: calls reach. Constructing
// a Bench resets the DriverState (drv) to the image's initial contents, so core functions
// can be called directly right after `Bench bench;`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hw/far_ptr.h"
#include "sim/machine.h"

namespace test {

struct BenchOptions {
    bool strict = true;  // report every driver access outside what it was given
};

class Bench {
   public:
    explicit Bench(BenchOptions options = {});
    // Fails the running test, listing them, if the bench recorded faults (bad accesses,
    // far calls to nowhere or with the wrong number of words).
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    sim::Machine& machine();
    sim::VgaModel& vga();
    sim::HostModel& host();

    // Host memory handed to the driver (a block it may read and write, zero-filled, with an
    // unlent gap after it so an overrun faults). It is not part of the host's leak report.
    FarPtr hostBlock(uint32_t bytes);
    FarPtr hostBytes(const std::vector<uint8_t>& bytes);
    // Host-side access: never faults; the window goes through the adapter (latches too).
    std::vector<uint8_t> read(FarPtr at, uint32_t count);
    void write(FarPtr at, const std::vector<uint8_t>& bytes);
    uint16_t readWord(FarPtr at);

    // Calls as the host makes them: far calls with argument words in push order (a far
    // pointer or 32-bit value as two words, high/segment word first). callEntry reads the
    // entry's far pointer from the loaded table in memory.
    uint32_t callEntry(uint16_t slot, const std::vector<uint16_t>& words);
    uint32_t callFar(FarPtr procedure, const std::vector<uint16_t>& words);
    // DrvOpen through slot 1 with the host's table and a resource made from the bytes;
    // returns the status.
    int16_t open(const std::vector<uint8_t>& resource);
    uint32_t resourceHandle() const { return resourceHandle_; }

    // Faults recorded so far, one line each (address, access, owner nearby).
    std::vector<std::string> faults() const;
    void clearFaults();

   private:
    sim::Machine machine_;
    uint32_t resourceHandle_ = 0;
};

// Words of a far pointer or 32-bit value in push order.
inline std::vector<uint16_t> farWords(FarPtr p) { return {p.segment, p.offset}; }
inline std::vector<uint16_t> doubleWords(uint32_t v) { return {uint16_t(v >> 16), uint16_t(v)}; }

}  // namespace test
