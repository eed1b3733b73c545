// The real-mode bodies of the video BIOS calls and of the store loop of hw::fillFar, inline
// so that the core's backend (hw/realmode/backend.cpp) and the DOS host (dos/) compile the
// same instructions. The BIOS may change any register but the segment registers and SP; the
// clobbers say so.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

namespace hw::realmode {

inline void biosSetMode(uint8_t mode) {
    uint16_t ax = mode;  // AH = 00h
    asm volatile("int $0x10" : "+a"(ax) : : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

// AH = 0Fh: the AL it returns.
inline uint8_t biosGetMode() {
    uint16_t ax = 0x0F00;
    asm volatile("int $0x10" : "+a"(ax) : : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    return uint8_t(ax);
}

inline void biosSetPaletteRegister(uint8_t index, uint8_t value) {
    uint16_t ax = 0x1000;
    const uint16_t bx = uint16_t(value << 8 | index);  // BL register, BH value
    asm volatile("int $0x10" : "+a"(ax) : "b"(bx) : "ecx", "edx", "esi", "edi", "memory", "cc");
}

// Four bytes a step, then the one to three left over; the window splits every store into
// its bytes at ascending addresses. The run stays within the segment.
// (By reference: clang then reads the pointer where the caller has it, in halves.)
inline void fillFar(const FarPtr& destination, uint8_t value, uint16_t count) {
    uint16_t to = destination.offset;
    const uint32_t pattern = uint32_t(value) * 0x01010101u;
    uint16_t rest;
    asm volatile(
        "pushw %%es\n\tmovw %w4, %%es\n\tmovw %%cx, %w2\n\tshrw $2, %%cx\n\trep stosl\n\t"
        "movw %w2, %%cx\n\tandw $3, %%cx\n\trep stosb\n\tpopw %%es"
        : "+D"(to), "+c"(count), "=&r"(rest)
        : "a"(pattern), "r"(destination.segment)
        : "memory");
}

}  // namespace hw::realmode
