/*
 * Fills a simulated VGA with repeatable noise and checks drawing calls against it. SetUp snapshots
 * every pixel into before_ and ends by clearing the counters, so a test sees only its own traffic.
 * expectPainted then compares the whole frame with that snapshot, which means its set must hold
 * everything painted since the last SetUp. The register checks read the same trace, which
 * startCounting empties.
 */
#include "tests/graphics/graphics_screen.h"

#include <string>

#include "frame/driver_state.h"
#include "graphics/graphics.h"
#include "hw/hw.h"
#include "video/video.h"

namespace test {

namespace {

constexpr uint8_t BIOS_MODE_768_LINES = 0x55;

// A fixed noise: every plane byte differs from its neighbours, and so do pixel values.
uint8_t noiseByte(uint32_t index) {
    uint32_t value = index * 2654435761u;
    // Folding the high bits down before the second multiply lets neighbouring indexes differ in
    // the top byte, the only one returned.
    value ^= value >> 15;
    return uint8_t(value * 0x2C1B3C6Du >> 24);
}

}  // namespace

void GraphicsScreen::SetUp() {
    drv.videoSegment = VIDEO_SEGMENT;
    hw::biosSetMode(BIOS_MODE_768_LINES);
    // The index goes in the low byte and the value in the high one. The offset register counts
    // words, so 0x40 gives 128 bytes, or 1024 pixels, per line.
    hw::outw(vga().crtcBase(), uint16_t(vga::CRTC_OFFSET | 0x40 << 8));
    for (int plane = 0; plane < 4; ++plane)
        for (uint32_t offset = 0; offset < 0x20000; ++offset)
            vga().setPlaneByte(plane, offset, noiseByte(offset * 4 + uint32_t(plane)));
    before_.resize(size_t(GRAPHICS_COLUMNS) * GRAPHICS_LINES);
    for (int y = 0; y < GRAPHICS_LINES; ++y)
        for (int x = 0; x < GRAPHICS_COLUMNS; ++x)
            before_[size_t(y) * GRAPHICS_COLUMNS + size_t(x)] = vga().pixel(x, y);
    GfxPresetRegisters();
    startCounting();
}

void GraphicsScreen::expectPainted(const PixelSet& painted, uint8_t colour, const char* what) {
    int reported = 0;
    for (int y = 0; y < GRAPHICS_LINES; ++y) {
        for (int x = 0; x < GRAPHICS_COLUMNS; ++x) {
            const bool inside = painted.count({x, y}) != 0;
            const uint8_t expected =
                inside ? colour : before_[size_t(y) * GRAPHICS_COLUMNS + size_t(x)];
            const uint8_t actual = vga().pixel(x, y);
            if (actual == expected) continue;
            ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << int(actual)
                          << ", expected " << int(expected)
                          << (inside ? " (painted)" : " (untouched)");
            // Stops at five mismatches, as one wrong bank could otherwise report thousands.
            if (++reported == 5) return;
        }
    }
}

void GraphicsScreen::startCounting() {
    vga().counters = sim::VgaCounters{};
    vga().setTrace(true);
    vga().clearTrace();
}

std::vector<uint8_t> GraphicsScreen::bankWrites() {
    std::vector<uint8_t> values;
    // Only word writes count: the low byte picks the register, the high byte is the value kept.
    for (const sim::PortWrite& write : vga().trace())
        if (write.port == vga::EXT_INDEX && write.word && uint8_t(write.value) == vga::EXT_BANK)
            values.push_back(uint8_t(write.value >> 8));
    return values;
}

std::vector<uint8_t> GraphicsScreen::bitMaskWrites() {
    std::vector<uint8_t> values;
    for (const sim::PortWrite& write : vga().trace())
        if (write.port == vga::GC_INDEX && write.word && uint8_t(write.value) == vga::GC_BIT_MASK)
            values.push_back(uint8_t(write.value >> 8));
    return values;
}

PixelSet pixelRect(int x, int y, int width, int height) {
    PixelSet pixels;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) pixels.insert({x + i, y + j});
    return pixels;
}

}  // namespace test
