// The native backend: the core's hw:: calls reach the bound bench machine. RAM is a plain
// array access inside the address space; only the video window goes to the adapter model.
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
}  // namespace

void bindMachine(sim::Machine* machine) { bound = machine; }
sim::Machine* boundMachine() { return bound; }

}  // namespace hw::native

namespace hw {

using native::machine;

// The held segments as the 16-bit target keeps them: a plain far access takes the source's
// register, so a held read after one is a driver fault, caught here.
namespace {
constinit uint16_t heldSource = 0;
constinit bool sourceHeld = false;
constinit uint16_t heldDestination = 0;
constinit bool destinationHeld = false;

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

uint8_t peekb(FarPtr p) {
    sourceHeld = false;
    return machine().memory.driverRead(linearAddress(p));
}

uint16_t peekw(FarPtr p) {
    sourceHeld = false;
    sim::AddressSpace& memory = machine().memory;
    const uint8_t low = memory.driverRead(linearAddress(p));
    return uint16_t(low | memory.driverRead(linearAddress(secondByte(p, "read"))) << 8);
}

void pokeb(FarPtr p, uint8_t value) {
    sourceHeld = false;
    machine().memory.driverWrite(linearAddress(p), value);
}

void pokew(FarPtr p, uint16_t value) {
    sourceHeld = false;
    sim::AddressSpace& memory = machine().memory;
    memory.driverWrite(linearAddress(p), uint8_t(value));
    memory.driverWrite(linearAddress(secondByte(p, "write")), uint8_t(value >> 8));
}

void copyFar(FarPtr destination, FarPtr source, uint16_t count) {
    sourceHeld = false;
    sim::AddressSpace& memory = machine().memory;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t byte = memory.driverRead(linearAddress(farAdd(source, i)));
        memory.driverWrite(linearAddress(farAdd(destination, i)), byte);
    }
}

void fillFar(FarPtr destination, uint8_t value, uint16_t count) {
    sourceHeld = false;
    sim::AddressSpace& memory = machine().memory;
    for (uint16_t i = 0; i < count; ++i)
        memory.driverWrite(linearAddress(farAdd(destination, i)), value);
}

void holdSource(uint16_t segment) {
    heldSource = segment;
    sourceHeld = true;
}

uint8_t peekbHeld(uint16_t offset, uint16_t displacement) {
    if (!sourceHeld) halt("peekbHeld with no source segment held");
    return machine().memory.driverRead(
        linearAddress(FarPtr{uint16_t(offset + displacement), heldSource}));
}

uint16_t peekwHeld(uint16_t offset, uint16_t displacement) {
    const uint8_t low = peekbHeld(offset, displacement);
    const uint16_t at = uint16_t(offset + displacement);
    if (sourceHeld) secondByte(FarPtr{at, heldSource}, "read");
    return uint16_t(low | peekbHeld(offset, uint16_t(displacement + 1)) << 8);
}

void pokebHeldSource(uint16_t offset, uint8_t value) {
    if (!sourceHeld) halt("pokebHeldSource with no source segment held");
    machine().memory.driverWrite(linearAddress(FarPtr{offset, heldSource}), value);
}

void holdDestination(uint16_t segment) {
    heldDestination = segment;
    destinationHeld = true;
}

void pokebHeld(uint16_t offset, uint8_t value) {
    if (!destinationHeld) halt("pokebHeld with no destination segment held");
    machine().memory.driverWrite(linearAddress(FarPtr{offset, heldDestination}), value);
}

void pokebHeldHigh(uint16_t offset, uint16_t value) { pokebHeld(offset, uint8_t(value >> 8)); }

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
