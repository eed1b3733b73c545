// A bare adapter and BIOS with their own 1 MB of RAM, and short ways to reach registers and
// the four plane bytes at one offset.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "hw/vga_regs.h"
#include "sim/vga_model.h"
#include "sim/video_bios.h"

namespace test {

using PlaneBytes = std::array<uint8_t, 4>;  // plane 0 first

class VgaTest : public ::testing::Test {
   protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x100000, 0);
    sim::VgaModel vga;
    sim::VideoBios bios{vga, ram.data()};

    void SetUp() override { bios.setMode(0x12); }

    void graphics(uint8_t index, uint8_t value) {
        vga.portWriteWord(vga::GC_INDEX, uint16_t(index | value << 8));
    }
    void sequencer(uint8_t index, uint8_t value) {
        vga.portWriteWord(vga::SEQ_INDEX, uint16_t(index | value << 8));
    }
    void crtc(uint8_t index, uint8_t value) {
        vga.portWriteWord(vga.crtcBase(), uint16_t(index | value << 8));
    }
    void bank(uint8_t value) {
        vga.portWriteWord(vga::EXT_INDEX, uint16_t(vga::EXT_BANK | value << 8));
    }
    void putPlanes(uint32_t offset, PlaneBytes bytes) {
        for (int plane = 0; plane < 4; ++plane) vga.setPlaneByte(plane, offset, bytes[plane]);
    }
    PlaneBytes planesAt(uint32_t offset) const {
        PlaneBytes bytes{};
        for (int plane = 0; plane < 4; ++plane) bytes[plane] = vga.planeByte(plane, offset);
        return bytes;
    }
    PlaneBytes latches() const { return {vga.latch(0), vga.latch(1), vga.latch(2), vga.latch(3)}; }
    // Reads the attribute register through the ports, leaving the flip-flop in index state.
    uint8_t readAttribute(uint8_t index) {
        vga.portRead(vga.crtcBase() + 6);
        const bool on = vga.displayEnabled();
        vga.portWrite(vga::ATTR_INDEX, uint8_t(index | (on ? vga::ATTR_PALETTE_SOURCE : 0)));
        const uint8_t value = vga.portRead(vga::ATTR_DATA_READ);
        vga.portRead(vga.crtcBase() + 6);
        return value;
    }
};

constexpr uint32_t WINDOW = 0xA0000;

}  // namespace test
