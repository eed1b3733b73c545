// A 768-line screen on the bench for the primitives: the mode set and 128-byte line the open
// sequence would leave, the registers as DrvDrawGraphic presets them, and video memory filled
// with noise so that a pixel a primitive must leave alone shows it if it is touched.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "hw/vga_regs.h"
#include "sim/vga_model.h"
#include "tests/support/bench.h"

namespace test {

using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

constexpr int GRAPHICS_LINES = 1024;
constexpr int GRAPHICS_COLUMNS = 1024;

class GraphicsScreen : public ::testing::Test {
   protected:
    Bench bench;
    sim::VgaModel& vga() { return bench.vga(); }

    void SetUp() override;

    // Every pixel of the 1024 x 1024 frame: those in painted take colour, all others keep
    // the noise. Reports the first few that differ.
    void expectPainted(const PixelSet& painted, uint8_t colour, const char* what);
    // Starts counting and tracing afresh, for the traffic of the next call alone.
    void startCounting();
    // Values written to one register of the trace, in order: the bank register, the Bit Mask.
    std::vector<uint8_t> bankWrites();
    std::vector<uint8_t> bitMaskWrites();

   private:
    std::vector<uint8_t> before_;  // the noise, one value per pixel
};

// A rectangle of pixels, for expectations.
PixelSet pixelRect(int x, int y, int width, int height);

}  // namespace test
