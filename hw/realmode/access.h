// The real-mode definitions of the memory and port operations of hw/hw.h, inline because
// the painters call them once per glyph row. Far memory is reached through FS: the
// compiler's own code assumes DS = ES = SS = the driver's data segment and never touches
// FS, so loading it costs one instruction and disturbs nothing. Offsets are zero-extended
// into 32-bit registers, as the compiler addresses memory with them.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

namespace hw {

inline uint8_t peekb(FarPtr p) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %0"
                 : "=q"(value)
                 : "r"(p.segment), "S"(p.offset)
                 : "memory");
    return value;
}

inline uint16_t peekw(FarPtr p) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %0"
                 : "=r"(value)
                 : "r"(p.segment), "S"(p.offset)
                 : "memory");
    return value;
}

inline void pokeb(FarPtr p, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%w1)"
                 :
                 : "r"(p.segment), "D"(p.offset), "q"(value)
                 : "memory");
}

inline void pokew(FarPtr p, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%w1)"
                 :
                 : "r"(p.segment), "D"(p.offset), "r"(value)
                 : "memory");
}

inline void outb(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline void outw(uint16_t port, uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

inline uint8_t inb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

}  // namespace hw
