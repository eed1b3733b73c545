// The real-mode definitions of the memory and port operations of hw/hw.h, inline because
// the painters call them once per glyph row. Far memory is reached through FS: the
// compiler's own code assumes DS = ES = SS = the driver's data segment and never touches
// FS, so loading it costs one instruction and disturbs nothing. A segment is loaded from a
// register or straight from memory (mov Sreg, m16), and an offset addresses through BX, SI or
// DI with 16-bit wrap-around, whichever the compiler holds it in, so a loop copies neither.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

namespace hw {

inline uint8_t peekb(FarPtr p) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %0"
                 : "=q"(value)
                 : "rm"(p.segment), "bSD"(p.offset)
                 : "memory");
    return value;
}

inline uint16_t peekw(FarPtr p) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %0"
                 : "=r"(value)
                 : "rm"(p.segment), "bSD"(p.offset)
                 : "memory");
    return value;
}

inline void pokeb(FarPtr p, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%w1)"
                 :
                 : "rm"(p.segment), "bSD"(p.offset), "q"(value)
                 : "memory");
}

inline void pokew(FarPtr p, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%w1)"
                 :
                 : "rm"(p.segment), "bSD"(p.offset), "r"(value)
                 : "memory");
}

// Held segments: the source in FS, which the plain accessors reload (pokebHeldSource writes
// through it and keeps it), the destination in GS, which nothing else touches. Neither clobbers
// memory: the compiler's own data is not reached through them, and volatile keeps them in order
// with the other accesses.
inline void holdSource(uint16_t segment) { asm volatile("movw %w0, %%fs" : : "rm"(segment)); }

inline uint8_t peekbHeld(uint16_t offset, uint16_t displacement) {
    uint8_t value;
    asm volatile("movb %%fs:%c2(%w1), %0" : "=q"(value) : "bSD"(offset), "i"(displacement));
    return value;
}

inline uint16_t peekwHeld(uint16_t offset, uint16_t displacement) {
    uint16_t value;
    asm volatile("movw %%fs:%c2(%w1), %0" : "=Q"(value) : "S"(offset), "i"(displacement));
    return value;
}

inline void pokebHeldSource(uint16_t offset, uint8_t value) {
    asm volatile("movb %1, %%fs:(%w0)" : : "bSD"(offset), "q"(value));
}

inline void holdDestination(uint16_t segment) { asm volatile("movw %w0, %%gs" : : "r"(segment)); }

inline void pokebHeld(uint16_t offset, uint8_t value) {
    asm volatile("movb %1, %%gs:(%w0)" : : "D"(offset), "q"(value));
}

inline void pokebHeldHigh(uint16_t offset, uint16_t value) {
    asm volatile("movb %h1, %%gs:(%w0)" : : "D"(offset), "Q"(value));
}

// The carry comes out as a flag, so the caller's test is the branch on it.
inline bool addCarries(uint16_t& offset, uint16_t step) {
    bool carried;
    asm("addw %2, %0" : "+r"(offset), "=@ccc"(carried) : "ri"(step));
    return carried;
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
