// A real-mode far pointer: offset word first, segment word second, as it lies in memory.
#pragma once
#include <cstdint>

struct FarPtr {
    uint16_t offset;
    uint16_t segment;
};

constexpr FarPtr NULL_FAR_PTR{0, 0};

constexpr uint32_t linearAddress(FarPtr p) { return uint32_t(p.segment) * 16 + p.offset; }
constexpr bool isNull(FarPtr p) { return p.offset == 0 && p.segment == 0; }

// A far pointer stored in a 32-bit value: offset in the low word, segment in the high word.
constexpr uint32_t farPtrToU32(FarPtr p) { return uint32_t(p.segment) << 16 | p.offset; }
constexpr FarPtr farPtrFromU32(uint32_t v) { return FarPtr{uint16_t(v), uint16_t(v >> 16)}; }

// Offset arithmetic stays within the segment, as 16-bit address arithmetic does.
constexpr FarPtr farAdd(FarPtr p, uint16_t delta) {
    return FarPtr{uint16_t(p.offset + delta), p.segment};
}

constexpr bool operator==(FarPtr a, FarPtr b) {
    return a.offset == b.offset && a.segment == b.segment;
}
