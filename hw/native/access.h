// The native backend's byte and held-segment accessors, inline in the core's loops as the
// 16-bit target's are. A plain byte access tests the byte's kind and reaches lent plain
// memory directly. A held segment is resolved when it is held, not on every access: a
// destination inside the video window writes straight into the adapter model's inline
// store, and a source reaches lent plain memory through a pointer within the run it
// resolved. Anything else (no segment held, an access outside the run, the window, the data
// segment) takes the checked path out of line in backend.cpp, where faults are recorded.
// Freestanding, as it is part of the core's view of the platform.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"
#include "hw/native/address_space_kinds.h"
#include "hw/native/vga_model_memory.h"

namespace hw::native {

struct HeldSource {
    // Offsets [start, start + size) of the held segment are read from bytes[offset] (and
    // written there too when writable: the run is lent read-write); size is 0 while nothing
    // is held or nothing is resolved yet.
    uint8_t* bytes = nullptr;
    uint32_t start = 0;
    uint32_t size = 0;
    bool writable = false;
    bool held = false;
    uint16_t segment = 0;
    // The run last resolved for segment, forgotten when the address space's layout changes.
    bool resolved = false;
    uint32_t resolvedStart = 0;
    uint32_t resolvedSize = 0;
};

struct HeldDestination {
    // Set while the held segment lies wholly in the video window: its linear base.
    sim::VgaMemory* video = nullptr;
    uint32_t base = 0;
    bool held = false;
    uint16_t segment = 0;
};

// The bound machine's memory as plain accesses reach it (limit 0 while none is bound).
struct PlainMemory {
    const uint8_t* kinds = nullptr;
    uint8_t* ram = nullptr;
    uint32_t limit = 0;
};

extern constinit PlainMemory plainMemory;
extern constinit HeldSource heldSource;
extern constinit HeldDestination heldDestination;

uint8_t peekbChecked(uint32_t linear);
void pokebChecked(uint32_t linear, uint8_t value);
void resolveSource(uint16_t segment);
uint8_t peekbHeldChecked(uint16_t offset);
uint16_t peekwHeldChecked(uint16_t offset);
void pokebHeldSourceChecked(uint16_t offset, uint8_t value);
void resolveDestination(uint16_t segment);
void pokebHeldChecked(uint16_t offset, uint8_t value);

// A plain far access takes the source's segment register, as on the 16-bit target.
[[gnu::always_inline]] inline void dropHeldSource() {
    heldSource.held = false;
    heldSource.size = 0;
}

}  // namespace hw::native

namespace hw {

[[gnu::always_inline]] inline uint8_t peekb(FarPtr p) {
    native::dropHeldSource();
    const uint32_t linear = linearAddress(p);
    const native::PlainMemory& memory = native::plainMemory;
    if (linear < memory.limit) [[likely]] {
        const uint8_t kind = memory.kinds[linear];
        if (kind == sim::KIND_RAM || kind == sim::KIND_READ_ONLY) return memory.ram[linear];
    }
    return native::peekbChecked(linear);
}

[[gnu::always_inline]] inline void pokeb(FarPtr p, uint8_t value) {
    native::dropHeldSource();
    const uint32_t linear = linearAddress(p);
    const native::PlainMemory& memory = native::plainMemory;
    if (linear < memory.limit && memory.kinds[linear] == sim::KIND_RAM) [[likely]] {
        memory.ram[linear] = value;
        return;
    }
    native::pokebChecked(linear, value);
}

[[gnu::always_inline]] inline void holdSource(uint16_t segment) {
    native::HeldSource& source = native::heldSource;
    if (source.resolved && segment == source.segment) [[likely]] {
        source.held = true;
        source.start = source.resolvedStart;
        source.size = source.resolvedSize;
        return;
    }
    native::resolveSource(segment);
}

[[gnu::always_inline]] inline uint8_t peekbHeld(uint16_t offset, uint16_t displacement) {
    const uint16_t at = uint16_t(offset + displacement);
    const native::HeldSource& source = native::heldSource;
    if (uint32_t(at) - source.start < source.size) [[likely]]
        return source.bytes[at];
    return native::peekbHeldChecked(at);
}

[[gnu::always_inline]] inline uint16_t peekwHeld(uint16_t offset, uint16_t displacement) {
    const uint16_t at = uint16_t(offset + displacement);
    const native::HeldSource& source = native::heldSource;
    if (uint64_t(uint32_t(at) - source.start) + 1 < source.size) [[likely]]
        return uint16_t(source.bytes[at] | source.bytes[at + 1] << 8);
    return native::peekwHeldChecked(at);
}

[[gnu::always_inline]] inline void pokebHeldSource(uint16_t offset, uint8_t value) {
    native::HeldSource& source = native::heldSource;
    if (source.writable && uint32_t(offset) - source.start < source.size) [[likely]] {
        source.bytes[offset] = value;
        return;
    }
    native::pokebHeldSourceChecked(offset, value);
}

[[gnu::always_inline]] inline void holdDestination(uint16_t segment) {
    native::HeldDestination& destination = native::heldDestination;
    if (destination.held && segment == destination.segment) return;
    native::resolveDestination(segment);
}

[[gnu::always_inline]] inline void pokebHeld(uint16_t offset, uint8_t value) {
    const native::HeldDestination& destination = native::heldDestination;
    if (destination.video != nullptr) [[likely]] {
        destination.video->memoryWriteModeZeroInline(destination.base + offset, value);
        return;
    }
    native::pokebHeldChecked(offset, value);
}

[[gnu::always_inline]] inline void pokebHeldHigh(uint16_t offset, uint16_t value) {
    pokebHeld(offset, uint8_t(value >> 8));
}

}  // namespace hw
