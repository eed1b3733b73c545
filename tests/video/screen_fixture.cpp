/*
 * Builds a paintable screen straight from driver state, then lets tests change glyphs, mark video
 * memory and compare painted cells with computed pixels. The constructor resets the global drv,
 * sets the mode, fills the font and colour cache, and leaves context and VGA registers ready for a
 * painter. Since drv is shared, a second PainterScreen takes it over from the first.
 */
#include "tests/video/screen_fixture.h"

#include "hw/vga_regs.h"
#include "text/text.h"

namespace test {

namespace {

constexpr uint16_t FIXTURE_LINE_COUNT = 1023;

void setScreenMode() {
    ModeDescriptor mode{};
    mode.modeFlags = MODE_FLAG_COLOR;
    mode.lineCount = FIXTURE_LINE_COUNT;
    VidSetMode(mode);
}

}  // namespace

PainterScreen::PainterScreen(uint16_t glyphHeight, uint16_t glyphCount) {
    drv = DriverState{};
    drv.videoSegment = VIDEO_SEGMENT;
    // Comes before the colour cache is built, because the cache lives in video memory and a BIOS
    // mode set normally clears that.
    setScreenMode();
    drv.font.glyphHeight = glyphHeight;
    drv.font.glyphCount = glyphCount;
    drv.cellBlock = bench.hostBlock(CELL_AREA_BYTES + uint32_t(glyphHeight) * glyphCount);
    drv.font.glyphs = farAdd(drv.cellBlock, CELL_AREA_BYTES);
    std::vector<uint8_t> glyphs(size_t(glyphHeight) * glyphCount);
    for (uint16_t glyph = 0; glyph < glyphCount; ++glyph) {
        for (uint16_t row = 0; row < glyphHeight; ++row) {
            glyphs[size_t(glyph) * glyphHeight + row] = glyphRow(glyph, row);
        }
    }
    bench.write(drv.font.glyphs, glyphs);
    VidBuildColorCache(PAINTER_FOREGROUND, PAINTER_BACKGROUND, 8, 4);

    context.bank = 0;
    context.glyphHeight = glyphHeight;
    context.glyphArea = drv.font.glyphs;
    context.glyphCount = glyphCount;
    context.lastColorIndex = NO_COLOR_INDEX;
    // Runs last, so the painters find these register values whatever the calls above left behind.
    programPainting();
}

// Depends on nothing but its arguments, so a test can recompute any row instead of reading the
// font. Glyph 0, row 0 gives 0x79 ^ 0x0B = 0x72.
uint8_t PainterScreen::glyphRow(uint16_t glyph, uint16_t row) {
    const uint32_t mixed = (uint32_t(glyph) * 0x9E3779B1u) ^ (uint32_t(row + 1) * 0x85EBCA77u);
    return uint8_t(mixed >> 11 ^ mixed >> 23);
}

void PainterScreen::setGlyph(uint16_t glyph, const std::vector<uint8_t>& rows) {
    bench.write(farAdd(drv.font.glyphs, uint16_t(glyph * drv.font.glyphHeight)), rows);
}

void PainterScreen::setTempGlyph(const std::vector<uint8_t>& rows) {
    // The offset wraps in 16 bits to just ahead of glyph 0: for 14 rows it is 0xFFF2, or 14 bytes
    // back.
    bench.write(farAdd(drv.font.glyphs, uint16_t(0x10000 - drv.font.glyphHeight)), rows);
}

void PainterScreen::programPainting() {
    vga::writeSequencer(vga::SEQ_MAP_MASK, vga::MAP_MASK_ALL);
    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_0);
    vga::writeGraphics(vga::GC_DATA_ROTATE, vga::ROTATE_XOR);
    vga::writeGraphics(vga::GC_READ_MAP_SELECT, 0);
    vga::writeGraphics(vga::GC_BIT_MASK, 0xFF);
    vga::writeGraphics(vga::GC_SET_RESET, 0);
    // The remembered index has to be dropped along with the register reset, or it would claim that
    // colours are still loaded.
    context.lastColorIndex = NO_COLOR_INDEX;
}

void PainterScreen::markColumn(uint16_t column, uint16_t firstLine, uint16_t lines, uint8_t value) {
    for (uint32_t line = firstLine; line < uint32_t(firstLine) + lines; ++line) {
        for (int plane = 0; plane < 4; ++plane) {
            bench.vga().setPlaneByte(plane, line * LINE_BYTES + column, value);
        }
    }
}

std::array<uint8_t, 8> PainterScreen::cellLine(uint16_t column, uint16_t line) {
    std::array<uint8_t, 8> pixels{};
    for (int bit = 0; bit < 8; ++bit) pixels[bit] = bench.vga().pixel(column * 8 + bit, line);
    return pixels;
}

// Bit 7 is the leftmost pixel. Bits 0x81 in index 17 give colour 13 at both ends and colour 4, the
// background of group 17 >> 3 = 2, in between. The index must stay below 32.
std::array<uint8_t, 8> PainterScreen::expectedLine(uint8_t bits, uint8_t index) {
    std::array<uint8_t, 8> pixels{};
    for (int bit = 0; bit < 8; ++bit) {
        const bool set = bits >> (7 - bit) & 1;
        pixels[bit] = set ? PAINTER_FOREGROUND[index] : PAINTER_BACKGROUND[index >> 3];
    }
    return pixels;
}

uint8_t PainterScreen::planeByte(int plane, uint32_t frameOffset) {
    return bench.vga().planeByte(plane, frameOffset);
}

}  // namespace test
