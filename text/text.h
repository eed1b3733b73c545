// Cell store, text position, cursor, text encoding, writers and region operations.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

constexpr uint16_t CELL_ROWS = 127;
constexpr uint16_t CELL_COLUMNS = 128;
constexpr uint16_t CELL_BUFFER_BYTES = CELL_ROWS * CELL_COLUMNS;  // 0x3F80
constexpr uint16_t CELL_AREA_BYTES = 0x3F94;
constexpr uint16_t MAX_GLYPH_BYTES = 0xFFFF - CELL_AREA_BYTES;  // 49259
constexpr uint16_t TEMP_GLYPH_INDEX = 0xFFFF;

constexpr uint8_t CELL_FG_MASK = 0x07;
constexpr uint8_t CELL_BG_MASK = 0x18;
constexpr uint8_t CELL_BLANK = 0x20;
constexpr uint8_t CELL_CURSOR = 0x40;
// The two flags are the driver's own: a caller's colour or group argument never sets them.
constexpr uint8_t CELL_FLAGS = CELL_BLANK | CELL_CURSOR;

// What a cell's byte keeps when a writer changes it, and the bits that choose its colours
// in the colour cache.
constexpr uint8_t CELL_KEPT_BY_GLYPH = uint8_t(~(CELL_BLANK | CELL_FG_MASK));  // group, cursor
constexpr uint8_t CELL_KEPT_BY_BLANK = uint8_t(~CELL_FG_MASK);  // group, cursor, blank
constexpr uint8_t CELL_KEPT_BY_GROUP = uint8_t(~CELL_BG_MASK);  // all but the group
constexpr uint8_t CELL_COLOR_INDEX = uint8_t(~CELL_FLAGS);
// The same index of a byte known to have one flag clear: a glyph cell is never blank, a
// blank cell being repainted carries no cursor.
constexpr uint8_t CELL_GLYPH_COLOR_INDEX = uint8_t(~CELL_CURSOR);
constexpr uint8_t CELL_BLANK_COLOR_INDEX = uint8_t(~CELL_BLANK);

// The byte a glyph cell takes: colour's foreground (flags cleared) over its group and cursor.
inline uint8_t glyphCellByte(uint8_t before, uint8_t colour) {
    return uint8_t((before & CELL_KEPT_BY_GLYPH) | colour);
}
inline uint8_t cellColorIndex(uint8_t byte) { return uint8_t(byte & CELL_COLOR_INDEX); }

constexpr uint8_t GLYPH_ESCAPE = 0x01;
constexpr uint16_t GLYPH_SUBSTITUTE = 0xB1;
constexpr uint16_t EXTENDED_GLYPH_BASE = 0x100;

// One element of encoded text.
struct TextElement {
    uint16_t glyph;  // meaningless when cells is 0
    uint8_t bytes;
    uint8_t cells;
};

// Decodes the element at text; remaining bounds what may be read (a code cut short by it
// reads nothing past it). Raises secondHalfPending for a two-cell code.
TextElement TextDecodeGlyph(FarPtr text, uint16_t remaining, bool& secondHalfPending);
// Steps text past one element, reduces remaining by its bytes, and yields its cells.
uint8_t TextSkipCode(FarPtr& text, uint16_t& remaining);

void VidPaintCursor();
