// Native load of the driver: the entry table and the data-segment word in an image region,
// the data segment backed by the core's DriverState, and a far gate for every entry and
// primitive that unpacks the pushed words into the C++ routine's parameters.
#pragma once
#include <cstdint>

#include "frame/entries.h"
#include "hw/far_ptr.h"
#include "sim/address_space.h"
#include "sim/far_gates.h"

namespace sim {

constexpr uint16_t DRIVER_IMAGE_SEGMENT = 0x0200;
// Gates of the procedures sit in the image's code, after the table and the data word.
constexpr uint16_t DRIVER_CODE_OFFSET = 0x0080;
constexpr uint16_t DRIVER_CODE_STEP = 8;
constexpr uint16_t DRIVER_IMAGE_BYTES = DRIVER_CODE_OFFSET + PROC_COUNT * DRIVER_CODE_STEP;
// The data segment's paragraph relative to the image start, as the word at 0x68 gives it.
constexpr uint16_t DRIVER_DATA_PARAGRAPH = (DRIVER_IMAGE_BYTES + 15) / 16;

struct DriverImage {
    uint16_t imageSegment = 0;
    uint16_t dataSegment = 0;            // absolute
    FarPtr procedures[PROC_COUNT] = {};  // by procedure id (entries, then primitives)

    FarPtr entryTable() const { return FarPtr{0, imageSegment}; }
};

// Resets the DriverState to the image's initial contents and places the image.
DriverImage loadDriverNatively(AddressSpace& memory, FarGates& gates,
                               uint16_t imageSegment = DRIVER_IMAGE_SEGMENT);

}  // namespace sim
