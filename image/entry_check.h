// Before the first far call into a loaded image: every pointer of its entry table must lie in
// the image's code, past the table and the data-segment word and before the data segment.
// A table of zeros (relocated to the image's start) or a pointer past the code would send the
// host's call into bytes that are not code. Freestanding: the DOS host and the bench's CPU host
// check alike.
#pragma once
#include <cstdint>

#include "frame/entries.h"

namespace image {

// The slot of the first entry pointer outside [codeStart, codeEnd) (linear addresses), or -1.
// table: the relocated entry table, ENTRY_COUNT far pointers (offset, then segment).
inline int entryOutsideCode(const uint16_t* table, uint32_t codeStart, uint32_t codeEnd) {
    for (uint16_t slot = 0; slot < ENTRY_COUNT; ++slot) {
        const uint32_t linear = uint32_t(table[2 * slot + 1]) * 16 + table[2 * slot];
        if (linear < codeStart || linear >= codeEnd) return slot;
    }
    return -1;
}

// The routine's name of a slot, for the message: "DrvWriteText".
inline const char* entryRoutineName(uint16_t slot) {
#define VGACELL_ENTRY_NAME_(slot, routine, words) #routine,
    static constexpr const char* NAMES[] = {VGACELL_DRIVER_ENTRIES(VGACELL_ENTRY_NAME_)};
#undef VGACELL_ENTRY_NAME_
    return slot < ENTRY_COUNT ? NAMES[slot] : "?";
}

}  // namespace image
