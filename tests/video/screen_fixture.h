// A screen for the cell painters without the open sequence: a 1023-line mode, a cellBlock
// holding a font of any height, the colour cache and the painters' register state. Painted
// cells are then read back as pixels from the model.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "frame/driver_state.h"
#include "tests/support/bench.h"
#include "video/video.h"

namespace test {

// Colour numbers by colour index (group x 8 + foreground) and by group. Index 1 is colour 12
// on colour 1; index 10 has its group's background as foreground, so it paints solid cells.
constexpr uint8_t PAINTER_FOREGROUND[32] = {15, 12, 14, 13, 11, 10, 3,  0, 9,  5,  2,
                                            7,  6,  8,  4,  1,  3,  13, 9, 12, 11, 0,
                                            5,  15, 6,  1,  10, 8,  2,  7, 14, 4};
constexpr uint8_t PAINTER_BACKGROUND[4] = {1, 2, 4, 11};
constexpr uint8_t INDEX_12_ON_1 = 1;
constexpr uint8_t INDEX_SOLID = 10;

class PainterScreen {
   public:
    // The font holds glyphCount glyphs of glyphHeight rows in a cellBlock of exactly the size
    // the open sequence allocates, so a read past the glyph area is a bench fault.
    explicit PainterScreen(uint16_t glyphHeight, uint16_t glyphCount = 0x100);

    Bench bench;
    CellPaintContext context{};  // bank 0, no colours loaded

    // Distinct bytes for every row of every glyph, and the row a glyph has.
    static uint8_t glyphRow(uint16_t glyph, uint16_t row);
    void setGlyph(uint16_t glyph, const std::vector<uint8_t>& rows);
    void setTempGlyph(const std::vector<uint8_t>& rows);

    // The registers the painters expect from their caller, with no colours loaded.
    void programPainting();
    // The byte of column on lines from first on set to value in all planes, so that bytes
    // a painter leaves alone can be told from bytes it writes.
    void markColumn(uint16_t column, uint16_t firstLine, uint16_t lines, uint8_t value);

    // The eight pixels of the cell byte at (column, line).
    std::array<uint8_t, 8> cellLine(uint16_t column, uint16_t line);
    // The pixels a cell row shows for glyph byte bits in colour index.
    static std::array<uint8_t, 8> expectedLine(uint8_t bits, uint8_t index);
    uint8_t planeByte(int plane, uint32_t frameOffset);
};

}  // namespace test
