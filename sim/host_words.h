// Argument words of a host service: a 32-bit value or far pointer arrives high word first.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "hw/far_ptr.h"

namespace sim {

inline uint32_t doubleWordAt(std::span<const uint16_t> words, size_t first) {
    return uint32_t(words[first]) << 16 | words[first + 1];
}

inline FarPtr farPtrAt(std::span<const uint16_t> words, size_t first) {
    return FarPtr{words[first + 1], words[first]};
}

inline std::string farPtrText(FarPtr p) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", p.segment, p.offset);
    return text;
}

inline std::string hexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(value));
    return text;
}

}  // namespace sim
