// The register tables of the modes the bench's BIOS sets.
#include "hw/vga_regs.h"
#include "sim/video_bios.h"

namespace sim {

namespace {

// The DAC_CGA table reads bits 0-2 as blue, green and red and bit 4 as brightness, so the bright
// half starts at 0x10 rather than 0x08; bit 3 has no effect there.
constexpr uint8_t PALETTE_CGA[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                     0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
// DAC_MONO counts bits 3 and 4: 0x00 gives black, 0x08 gives grey 0x2A and 0x18 gives white 0x3F.
constexpr uint8_t PALETTE_MONO[16] = {0x00, 0x08, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00,
                                      0x00, 0x08, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00};
// Bits 0-2 add 0x2A to blue, green and red, bits 3-5 add 0x15. Entry 6 is 0x14, red 0x2A plus
// green 0x15, which makes brown; 0x38 is dark grey.
constexpr uint8_t PALETTE_EGA[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr uint8_t PALETTE_TWO[16] = {0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                     0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};

constexpr uint8_t PALETTE_MONO_TEXT[16] = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                           0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};

// Graphics modes: planar, all four planes, the 64 KB window at A000. Text modes: odd/even
// addressing of planes 0 and 1 (characters and attributes), 9-dot characters, the window at
// B800 (colour) or B000 (monochrome).
constexpr uint8_t SEQUENCER_GRAPHICS[5] = {0x03, 0x01, 0x0F, 0x00, 0x06};
constexpr uint8_t SEQUENCER_TEXT[5] = {0x03, 0x00, 0x03, 0x00, 0x02};
// GR6 = 0x05 selects map 1, 64 KB at A0000. Write mode 0 with a full bit mask lets clearMemory
// zero all four planes with plain byte writes.
constexpr uint8_t GRAPHICS_PLANAR[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
// The map field of GR6 is 3 in 0x0E, giving B8000, and 2 in 0x0A below, giving B0000.
constexpr uint8_t GRAPHICS_TEXT_B800[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
constexpr uint8_t GRAPHICS_TEXT_B000[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0A, 0x00, 0xFF};

// Listed in index order, as loadCrtc writes them. CR11 (0x8E) has the protect bit set, so CR00-07
// must precede it, and the next mode set has to lift the protection again.
constexpr uint8_t CRTC_TEXT_400[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                       0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                       0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t CRTC_TEXT_350[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                       0x4D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x83, 0x85,
                                       0x5D, 0x28, 0x0D, 0x63, 0xBA, 0xA3, 0xFF};
// These are 400-line timings: CR12 = 0x8F plus bit 8 from CR07 makes 399. Bit 7 of CR09 (0xC0)
// doubles each of the 200 picture lines.
constexpr uint8_t CRTC_200[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                  0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFF};
constexpr uint8_t CRTC_350[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                  0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83, 0x85,
                                  0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF};
constexpr uint8_t CRTC_480[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00,
                                  0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C,
                                  0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF};

// Array sizes are lost in the pointers, so count must match both sides; in the constexpr table an
// overrun fails to compile.
constexpr void copy(uint8_t* to, const uint8_t* from, int count) {
    for (int i = 0; i < count; ++i) to[i] = from[i];
}

// Bit 0 of misc picks the colour or monochrome CRTC ports, so it must agree with the monochrome
// DAC and palette choices.
constexpr VideoMode standardMode(uint8_t number, int height, uint8_t misc, const uint8_t* crtc,
                                 uint8_t modeControl, const uint8_t* palette, VideoMode::Dac dac,
                                 uint8_t rows, uint8_t cellHeight) {
    VideoMode mode{};
    mode.number = number;
    mode.width = 640;
    mode.height = height;
    mode.misc = misc;
    copy(mode.sequencer, SEQUENCER_GRAPHICS, 5);
    copy(mode.crtc, crtc, 25);
    copy(mode.graphics, GRAPHICS_PLANAR, 9);
    mode.modeControl = modeControl;
    mode.panning = 0x00;
    copy(mode.palette, palette, 16);
    mode.dac = dac;
    mode.columns = 80;
    mode.rows = rows;
    mode.cellHeight = cellHeight;
    mode.extended = false;
    mode.text = false;
    return mode;
}

// 80 x 25 cells of 9 x 16 (colour, 720 x 400) or 9 x 14 (monochrome, 720 x 350) pixels.
constexpr VideoMode textMode(uint8_t number, int height, uint8_t misc, const uint8_t* crtc,
                             const uint8_t* graphics, uint8_t modeControl, const uint8_t* palette,
                             VideoMode::Dac dac, uint8_t cellHeight) {
    VideoMode mode =
        standardMode(number, height, misc, crtc, modeControl, palette, dac, 25, cellHeight);
    mode.width = 720;
    // Replaces the planar set copied by standardMode; together with the odd/even graphics
    // registers it keeps the model off its planar fast path.
    copy(mode.sequencer, SEQUENCER_TEXT, 5);
    copy(mode.graphics, graphics, 9);
    mode.panning = 0x08;  // the ninth dot column
    // Makes clearMemory store blank cells directly in planes 0 and 1 instead of writing through
    // A0000, which text modes do not map.
    mode.text = true;
    return mode;
}

// The adapter's own modes: mode 0x12's state with their resolution and natural line length.
constexpr VideoMode extendedMode(uint8_t number, int width, int height) {
    // Rows are whole 16-line cells, rounded down: 600 lines give 37 rows with 8 lines left over.
    VideoMode mode = standardMode(number, height, 0xE3, CRTC_480, 0x01, PALETTE_EGA,
                                  VideoMode::DAC_EGA, uint8_t(height / 16), 16);
    const int lastLine = height - 1;
    mode.width = width;
    mode.crtc[vga::CRTC_LAST_LINE] = uint8_t(lastLine);
    uint8_t& overflow = mode.crtc[vga::CRTC_OVERFLOW];
    // CR07 holds bit 8 of the last line in bit 1 and bit 9 in bit 6. For 600 lines, 599 is 0x257:
    // CR12 gets 0x57 and CR07 goes from 0x3E to 0x7C. Ten bits limit the height to 1024.
    overflow =
        uint8_t((overflow & ~0x42) | ((lastLine >> 8) & 1) << 1 | ((lastLine >> 9) & 1) << 6);
    // The offset counts words per plane: 800 pixels are 100 bytes, hence 50.
    mode.crtc[vga::CRTC_OFFSET] = uint8_t(width / 16);
    mode.columns = uint8_t(width / 8);
    // At 1024 x 768 a plane needs 128 * 768 = 98304 bytes, more than one 64 KB bank, so the clear
    // must cover both.
    mode.extended = true;
    return mode;
}

constexpr VideoMode MODES[] = {
    textMode(0x03, 400, 0x67, CRTC_TEXT_400, GRAPHICS_TEXT_B800, 0x0C, PALETTE_EGA,
             VideoMode::DAC_EGA, 16),
    textMode(0x07, 350, 0xA6, CRTC_TEXT_350, GRAPHICS_TEXT_B000, 0x0E, PALETTE_MONO_TEXT,
             VideoMode::DAC_MONO, 14),
    standardMode(0x0E, 200, 0x63, CRTC_200, 0x01, PALETTE_CGA, VideoMode::DAC_CGA, 25, 8),
    standardMode(0x0F, 350, 0xA2, CRTC_350, 0x0B, PALETTE_MONO, VideoMode::DAC_MONO, 25, 14),
    standardMode(0x10, 350, 0xA3, CRTC_350, 0x01, PALETTE_EGA, VideoMode::DAC_EGA, 25, 14),
    standardMode(0x11, 480, 0xE3, CRTC_480, 0x01, PALETTE_TWO, VideoMode::DAC_EGA, 30, 16),
    standardMode(0x12, 480, 0xE3, CRTC_480, 0x01, PALETTE_EGA, VideoMode::DAC_EGA, 30, 16),
    extendedMode(0x52, 800, 600),
    extendedMode(0x55, 1024, 768),
    extendedMode(0x57, 1024, 1023),
};

}  // namespace

// Expects the number without the keep-memory bit, which setMode masks off. The result points into
// the static table, so it stays valid and must not be freed.
const VideoMode* VideoBios::findMode(uint8_t number) {
    for (const VideoMode& mode : MODES)
        if (mode.number == number) return &mode;
    // On null, setMode returns before touching the adapter or the data area, so the current mode
    // stays.
    return nullptr;
}

}  // namespace sim
