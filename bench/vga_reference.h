// A plain adapter model to measure the bench's against: the same four planes packed in one
// 32-bit word per offset, but every register decoded on every access, as a first model
// would be written. It has the bench model's shape (memory access inline, port writes out of
// line in vga_reference.cpp) and covers what the benchmark streams use: the planar path
// through the A0000 maps, the sequencer, graphics and bank registers.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/vga_model.h"

namespace bench {

class PlainVga {
   public:
    // Registers, planes and latches as the model has them (a mode set beforehand).
    explicit PlainVga(const sim::VgaModel& model);

    uint8_t memoryRead(uint32_t linear) {
        ++counters.videoReads;
        uint32_t offset;
        if (!planeOffset(linear, extended[BANK] & 0x0F, offset)) {
            latches = 0xFFFFFFFFu;
            return 0xFF;
        }
        latches = planes[offset];
        if (graphics[5] & 0x08) {
            uint32_t differ = (latches ^ expand(graphics[2])) & expand(graphics[7]);
            differ |= differ >> 16;
            differ |= differ >> 8;
            return uint8_t(~differ);
        }
        return uint8_t(latches >> (8 * (graphics[4] & 3)));
    }

    void memoryWrite(uint32_t linear, uint8_t value) {
        ++counters.videoWrites;
        uint32_t offset;
        if (!planeOffset(linear, extended[BANK] >> 4, offset)) return;
        const int count = graphics[3] & 7;
        const uint32_t rotated = uint8_t(value >> count | value << (8 - count)) * 0x01010101u;
        const uint32_t setReset = expand(graphics[0]);
        uint32_t mask = graphics[8] * 0x01010101u;
        uint32_t data = 0;
        switch (graphics[5] & 3) {
            case 0: {
                const uint32_t enable = expand(graphics[1]);
                data = (rotated & ~enable) | (setReset & enable);
                break;
            }
            case 1:
                mask = 0;
                break;
            case 2:
                data = expand(value);
                break;
            default:
                data = setReset;
                mask &= rotated;
                break;
        }
        switch ((graphics[3] >> 3) & 3) {
            case 1:
                data &= latches;
                break;
            case 2:
                data |= latches;
                break;
            case 3:
                data ^= latches;
                break;
            default:
                break;
        }
        const uint32_t out = (data & mask) | (latches & ~mask);
        const uint32_t mapMask = expand(sequencer[2]);
        planes[offset] = (planes[offset] & ~mapMask) | (out & mapMask);
    }

    void portWrite(uint16_t port, uint8_t value);
    void portWriteWord(uint16_t port, uint16_t value);

    std::vector<uint32_t> planes;
    uint32_t latches = 0;
    uint8_t sequencer[8] = {};
    uint8_t graphics[16] = {};
    uint8_t extended[256] = {};
    uint8_t sequencerIndex = 0;
    uint8_t graphicsIndex = 0;
    uint8_t extendedIndex = 0;
    sim::VgaCounters counters;

   private:
    static constexpr uint8_t BANK = 0x11;

    void writeByte(uint16_t port, uint8_t value);

    static uint32_t expand(uint8_t bits) { return sim::VGA_TABLES.planes[bits & 0x0F]; }

    // GR6's map, the bank (A0000 maps only) and the planar-path test, for one access.
    bool planeOffset(uint32_t linear, uint32_t bank, uint32_t& offset) {
        static constexpr uint32_t MAP_BASE[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
        static constexpr uint32_t MAP_SIZE[4] = {0x20000, 0x10000, 0x8000, 0x8000};
        const int map = (graphics[6] >> 2) & 3;
        const uint32_t window = linear - MAP_BASE[map];
        if (window >= MAP_SIZE[map]) return false;
        offset = window + (map <= 1 ? bank * 0x10000 : 0);
        if (offset >= 0x20000) {
            ++counters.bankFaults;
            return false;
        }
        const bool planar =
            (sequencer[4] & 0x0C) == 0x04 && (graphics[5] & 0x10) == 0 && (graphics[6] & 0x02) == 0;
        if (!planar) ++counters.unsupportedAccesses;
        return true;
    }
};

}  // namespace bench
