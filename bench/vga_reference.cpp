// The plain reference's port writes: each byte stored, nothing decoded.
#include "bench/vga_reference.h"

#include "hw/vga_regs.h"

namespace bench {

// Takes a snapshot of a model's planes, latches and registers, then lets port writes change those
// registers through writeByte, where an index port selects the entry that later data port writes
// fill.
PlainVga::PlainVga(const sim::VgaModel& model) : planes(0x20000) {
    for (uint32_t offset = 0; offset < 0x20000; ++offset) {
        // Plane 0 goes to the low byte: plane bytes 0x11, 0x22, 0x33, 0x44 pack to 0x44332211.
        uint32_t word = 0;
        for (int plane = 0; plane < 4; ++plane)
            word |= uint32_t(model.planeByte(plane, offset)) << (8 * plane);
        planes[offset] = word;
    }
    for (int plane = 0; plane < 4; ++plane) latches |= uint32_t(model.latch(plane)) << (8 * plane);
    for (uint8_t index = 0; index < 8; ++index) sequencer[index] = model.sequencer(index);
    for (uint8_t index = 0; index < 16; ++index) graphics[index] = model.graphics(index);
    // The three index fields are not copied and start at 0.
    extended[BANK] = model.bankRegister();
}

void PlainVga::portWrite(uint16_t port, uint8_t value) {
    ++counters.portWrites;
    writeByte(port, value);
}

// Low byte to the port, high byte to the next one.
void PlainVga::portWriteWord(uint16_t port, uint16_t value) {
    ++counters.portWrites;
    // The index must land before the data: 0x0305 to GC_INDEX selects register 5, then stores 3
    // there.
    writeByte(port, uint8_t(value));
    writeByte(uint16_t(port + 1), uint8_t(value >> 8));
}

void PlainVga::writeByte(uint16_t port, uint8_t value) {
    switch (port) {
        case vga::SEQ_INDEX:
            // The mask keeps the index inside the 8-entry array; extendedIndex needs none, with
            // 256 entries.
            sequencerIndex = value & 0x07;
            break;
        case vga::SEQ_INDEX + 1:
            sequencer[sequencerIndex] = value;
            break;
        case vga::GC_INDEX:
            graphicsIndex = value & 0x0F;
            break;
        case vga::GC_INDEX + 1:
            graphics[graphicsIndex] = value;
            break;
        case vga::EXT_INDEX:
            extendedIndex = value;
            break;
        case vga::EXT_INDEX + 1:
            extended[extendedIndex] = value;
            break;
        default:
            // Counted per byte, so one word can add two here but one to portWrites.
            ++counters.undecodedPortWrites;
            break;
    }
}

}  // namespace bench
