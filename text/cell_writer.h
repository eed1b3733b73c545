// The two ways the writers paint a cell: a glyph cell and a blank field cell. Both keep the
// CellBuffer in step and move the text position on by one cell.
#pragma once
#include <cstdint>

#include "video/video.h"

struct CellWriter {
    CellPaintContext context;
    uint8_t colour;       // the low byte of the writer's colour argument
    uint8_t touched;      // the bytes of every cell painted, ORed: tells whether the cursor was hit
    uint16_t cellsInRow;  // cells from the current one to the end of the row, within the store
};

// Programs the VGA for the painters, selects the row's bank and starts with nothing painted.
CellWriter beginCellWriting(uint16_t colour);
void writeGlyphCell(CellWriter& writer, uint16_t glyph);
void writeBlankFieldCell(CellWriter& writer);
void writeBlankFieldCells(CellWriter& writer, uint16_t count);
// Puts the cursor back if one of the painted cells carried it.
void finishCellWriting(const CellWriter& writer);
