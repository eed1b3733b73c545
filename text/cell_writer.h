// The two ways the writers paint a cell: a glyph cell and a blank field cell. Both keep the
// CellBuffer in step and move the text position on by one cell.
#pragma once
#include <cstdint>

#include "text/cell_store.h"
#include "text/rectangle_walk.h"
#include "video/cell_paint.h"
#include "video/video.h"

struct CellWriter {
    CellPaintContext context;
    uint8_t colour;       // the low byte of the writer's colour argument, flags cleared
    uint8_t touched;      // the bytes of every cell painted, ORed: tells whether the cursor was hit
    uint16_t cellsInRow;  // cells from the current one to the end of the row, within the store
};

// Programs the VGA for the painters, selects the row's bank and starts with nothing painted.
CellWriter beginCellWriting(uint16_t colour);
template <uint16_t FixedHeight = cell_paint::ANY_GLYPH_HEIGHT>
inline void writeGlyphCell(CellWriter& writer, uint16_t glyph);
// writeGlyphCell out of line, for the cells a writer's own loop does not take.
void writeGlyphCellApart(CellWriter& writer, uint16_t glyph);
void writeBlankFieldCell(CellWriter& writer);
void writeBlankFieldCells(CellWriter& writer, uint16_t count);
// Puts the cursor back if one of the painted cells carried it.
void finishCellWriting(const CellWriter& writer);

// Cells past the end of the row (or of a row outside the store or the screen) are counted
// as passed but not painted: the position still moves on, and no byte outside the row's
// cells or its scan lines is touched.
inline bool claimCell(CellWriter& writer) {
    if (writer.cellsInRow == 0) return false;
    writer.cellsInRow = uint16_t(writer.cellsInRow - 1);
    return true;
}

inline void advancePosition() {
    TextPosition& position = drv.position;
    position.cellIndex = uint16_t(position.cellIndex + 1);
    position.videoOffset = uint16_t(position.videoOffset + 1);
}

// Inline, painter included: a glyph cell is the writers' whole per-cell work. FixedHeight
// as in cell_paint::paintCell.
template <uint16_t FixedHeight>
[[gnu::always_inline]] inline void writeGlyphCell(CellWriter& writer, uint16_t glyph) {
    if (claimCell(writer)) {
        const uint16_t cell = drv.position.cellIndex;
        const uint8_t before = readCell(cell);
        writer.touched = uint8_t(writer.touched | before);
        const uint8_t byte = glyphCellByte(before, writer.colour);
        writeCell(cell, byte);
        selectColorsFor(writer.context, uint8_t(byte & CELL_GLYPH_COLOR_INDEX));
        cell_paint::drawGlyph<FixedHeight>(writer.context, drv.position.videoOffset, glyph);
    }
    advancePosition();
}
