// The native backend: the core's hw:: calls reach the bound bench machine. RAM is a plain
// array access inside the address space; only the video window goes to the adapter model.
// The held-segment accessors are inline (access.h); their checked paths are here.
#include "hw/native/backend.h"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "frame/driver_state.h"
#include "frame/entries.h"
#include "hw/hw.h"
#include "sim/machine.h"

namespace hw::native {

namespace {
sim::Machine* bound = nullptr;

sim::Machine& machine() {
    if (bound == nullptr) {
        std::fprintf(stderr,
                     "vgacell: the driver touched the platform with no bench machine bound\n");
        std::abort();
    }
    return *bound;
}

// The second byte of a word at offset 0xFFFF: past the end of the segment, where a 386 faults,
// so the bench reports it (in both builds, in the same words); the byte wraps to offset 0.
FarPtr secondByte(FarPtr word, const char* access) {
    if (word.offset == 0xFFFF) {
        char text[80];
        std::snprintf(text, sizeof text, "driver %s at %04X:FFFF runs past the end of the segment",
                      access, word.segment);
        machine().faults.record(text);
    }
    return farAdd(word, 1);
}
}  // namespace

constinit PlainMemory plainMemory;
constinit HeldSource heldSource;
constinit HeldDestination heldDestination;

namespace {
void forgetResolvedSource() {
    heldSource.resolved = false;
    heldSource.size = 0;
}
}  // namespace

// What was resolved belongs to the machine and the layout it was resolved on; the holds
// themselves stand.
void bindMachine(sim::Machine* machine) {
    if (bound != nullptr) bound->memory.observeLayout(nullptr);
    bound = machine;
    if (bound != nullptr) bound->memory.observeLayout(forgetResolvedSource);
    plainMemory = bound != nullptr ? PlainMemory{bound->memory.kinds(), bound->memory.ram(),
                                                 sim::AddressSpace::ADDRESS_LIMIT}
                                   : PlainMemory{};
    forgetResolvedSource();
    heldDestination.video = nullptr;
}
sim::Machine* boundMachine() { return bound; }

uint8_t peekbChecked(uint32_t linear) { return machine().memory.driverRead(linear); }
void pokebChecked(uint32_t linear, uint8_t value) { machine().memory.driverWrite(linear, value); }

// The run is found on the first read through the checked path (holdSource does not know
// where the reads will fall).
void resolveSource(uint16_t segment) {
    heldSource.held = true;
    heldSource.segment = segment;
    heldSource.resolved = false;
    heldSource.size = 0;
}

uint8_t peekbHeldChecked(uint16_t offset) {
    if (!heldSource.held) halt("peekbHeld with no source segment held");
    sim::AddressSpace& memory = machine().memory;
    const uint32_t base = uint32_t(heldSource.segment) * 16;
    const uint32_t linear = base + offset;
    uint32_t start = 0;
    uint32_t end = 0;
    if (!heldSource.resolved && memory.plainRun(linear, base, base + 0x10000,
                                                sim::AddressSpace::Access::READ, start, end)) {
        heldSource.bytes = memory.ram() + base;
        heldSource.writable = memory.writableByDriver(linear);
        heldSource.resolved = true;
        heldSource.resolvedStart = heldSource.start = start - base;
        heldSource.resolvedSize = heldSource.size = end - start;
    }
    return memory.driverRead(linear);
}

uint16_t peekwHeldChecked(uint16_t offset) {
    const uint8_t low = peekbHeldChecked(offset);
    secondByte(FarPtr{offset, heldSource.segment}, "read");
    return uint16_t(low | peekbHeldChecked(uint16_t(offset + 1)) << 8);
}

void pokebHeldSourceChecked(uint16_t offset, uint8_t value) {
    if (!heldSource.held) halt("pokebHeldSource with no source segment held");
    machine().memory.driverWrite(uint32_t(heldSource.segment) * 16 + offset, value);
}

void resolveDestination(uint16_t segment) {
    heldDestination.held = true;
    heldDestination.segment = segment;
    heldDestination.base = uint32_t(segment) * 16;
    const bool inWindow = heldDestination.base >= sim::AddressSpace::WINDOW_START &&
                          heldDestination.base + 0x10000 <= sim::AddressSpace::WINDOW_END;
    heldDestination.video = inWindow && bound != nullptr ? &bound->vga : nullptr;
}

void pokebHeldChecked(uint16_t offset, uint8_t value) {
    if (!heldDestination.held) halt("pokebHeld with no destination segment held");
    resolveDestination(heldDestination.segment);  // after a new machine was bound
    machine().memory.driverWrite(heldDestination.base + offset, value);
}

}  // namespace hw::native

namespace hw {

using native::machine;

uint16_t peekw(FarPtr p) {
    native::dropHeldSource();
    sim::AddressSpace& memory = machine().memory;
    const uint8_t low = memory.driverRead(linearAddress(p));
    return uint16_t(low | memory.driverRead(linearAddress(native::secondByte(p, "read"))) << 8);
}

void pokew(FarPtr p, uint16_t value) {
    native::dropHeldSource();
    sim::AddressSpace& memory = machine().memory;
    memory.driverWrite(linearAddress(p), uint8_t(value));
    memory.driverWrite(linearAddress(native::secondByte(p, "write")), uint8_t(value >> 8));
}

void copyFar(FarPtr destination, FarPtr source, uint16_t count) {
    native::dropHeldSource();
    sim::AddressSpace& memory = machine().memory;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t byte = memory.driverRead(linearAddress(farAdd(source, i)));
        memory.driverWrite(linearAddress(farAdd(destination, i)), byte);
    }
}

void fillFar(FarPtr destination, uint8_t value, uint16_t count) {
    native::dropHeldSource();
    sim::AddressSpace& memory = machine().memory;
    for (uint16_t i = 0; i < count; ++i)
        memory.driverWrite(linearAddress(farAdd(destination, i)), value);
}

void outb(uint16_t port, uint8_t value) { machine().vga.portWrite(port, value); }
void outw(uint16_t port, uint16_t value) { machine().vga.portWriteWord(port, value); }
uint8_t inb(uint16_t port) { return machine().vga.portRead(port); }

void biosSetMode(uint8_t mode) { machine().bios.setMode(mode); }
uint8_t biosGetMode() { return machine().bios.getMode(); }
void biosSetPaletteRegister(uint8_t index, uint8_t value) {
    machine().bios.setPaletteRegister(index, value);
}

uint32_t farCallWords(FarPtr procedure, const uint16_t* words, uint16_t count) {
    return machine().gates.call(procedure, std::span<const uint16_t>(words, count));
}

FarPtr dataAddress(const void* member) {
    const auto* base = reinterpret_cast<const uint8_t*>(&drv);
    const auto* at = static_cast<const uint8_t*>(member);
    if (at < base || at >= base + sizeof(DriverState))
        halt("dataAddress of memory outside the DriverState");
    return FarPtr{uint16_t(at - base), machine().driver.dataSegment};
}

FarPtr procedureAddress(uint16_t procedureId) {
    if (procedureId >= PROC_COUNT) halt("procedureAddress of an unknown procedure");
    return machine().driver.procedures[procedureId];
}

void halt(const char* what) {
    std::fprintf(stderr, "driver halted: %s\n", what);
    std::abort();
}

}  // namespace hw
