// Loading VGACELL.DRV: the MZ image read into a block of DOS memory and relocated by hand
// (its load segment added to every word of its relocation table), then its entry table read.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

namespace dos {

constexpr uint16_t DRIVER_ENTRY_COUNT = 26;

enum class LoadStatus : uint8_t {
    LOADED,
    MISSING,
    FOLDER,
    NOT_AN_IMAGE,
    NO_MEMORY,
    READ_FAILED,
    BAD_ENTRY
};

struct LoadedDriver {
    uint16_t segment = 0;  // the block, where the image starts; 0: nothing loaded
    FarPtr entries[DRIVER_ENTRY_COUNT] = {};
    int16_t badSlot = -1;  // BAD_ENTRY: the first slot outside the code
};

LoadStatus loadDriver(const char* path, LoadedDriver& driver);
void unloadDriver(LoadedDriver& driver);
// What the status means, in a line; BAD_ENTRY names the slot of driver.
void loadStatusText(LoadStatus status, const LoadedDriver& driver, char* text, uint16_t capacity);

}  // namespace dos
