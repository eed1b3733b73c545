// The CellBuffer at the start of the cellBlock, and the limits every text operation keeps:
// the store's 127 rows of 128 cells and the screen mode's scan lines.
#pragma once
#include <cstdint>

#include "frame/driver_state.h"
#include "hw/hw.h"
#include "text/text.h"
#include "video/video.h"

constexpr uint16_t TEXT_FRAME_LINES = 1024;

// Cell bytes live in host memory: cell (row, column) is byte row x 128 + column of the block.
inline FarPtr cellAddress(uint16_t cell) { return farAdd(drv.cellBlock, cell); }
inline uint8_t readCell(uint16_t cell) { return hw::peekb(cellAddress(cell)); }
inline void writeCell(uint16_t cell, uint8_t value) { hw::pokeb(cellAddress(cell), value); }

inline FarPtr videoAddress(uint16_t offset) { return FarPtr{offset, drv.videoSegment}; }

// The TempGlyphSlot: the glyph-height bytes just ahead of glyph 0, glyph number 0xFFFF.
inline FarPtr tempGlyphSlot() {
    return farAdd(drv.font.glyphs, uint16_t(0x10000 - drv.font.glyphHeight));
}

// The scan lines text may use: the screen mode's line count, or the frame's 1024 lines for
// a count that names no mode (0, or above 1023).
uint16_t textScreenLines();
// How many of rows text rows from row lie both in the store and on the screen: rows that end
// at or before the mode's last line.
uint16_t rowsThatFit(uint16_t row, uint16_t rows);
// How many of width cells from column stay within their row.
uint16_t cellsThatFit(uint16_t column, uint16_t width);
// The column of the current cell within textRow; 128 or more once a writer ran past the row.
uint16_t currentColumn();
// The screen address (bank x 65536 + offset) of the top line of cell (row, column).
uint32_t cellFrameAddress(uint16_t row, uint16_t column);

// A painting context for the current text row, with no colours loaded.
CellPaintContext textPaintContext();
// Write mode 0, read mode 0, function XOR, all planes and bits, Set/Reset 0: the state the
// cell painters expect from their caller.
void programCellPainting();
