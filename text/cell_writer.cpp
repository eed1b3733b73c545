// Glyph cells and blank field cells, shared by DrvWriteText and DrvWriteField.
#include "text/cell_writer.h"

CellWriter beginCellWriting(uint16_t colour) {
    programCellPainting();
    VidSelectBank(drv.position.videoBank);
    hw::holdDestination(drv.videoSegment);  // for the inline painter of writeGlyphCell
    CellWriter writer{};
    writer.context = textPaintContext();
    writer.colour = uint8_t(uint8_t(colour) & ~CELL_FLAGS);
    writer.touched = 0;
    writer.cellsInRow =
        rowsThatFit(drv.position.textRow, 1) == 0 ? 0 : cellsThatFit(currentColumn(), CELL_COLUMNS);
    return writer;
}

void writeGlyphCellApart(CellWriter& writer, uint16_t glyph) { writeGlyphCell(writer, glyph); }

void writeBlankFieldCell(CellWriter& writer) {
    if (claimCell(writer)) {
        const uint16_t cell = drv.position.cellIndex;
        const uint8_t before = readCell(cell);
        if (!(before & CELL_BLANK)) {  // a blank cell costs no video access
            const uint8_t byte =
                uint8_t(((before | CELL_BLANK) & CELL_KEPT_BY_BLANK) | writer.colour);
            writer.touched = uint8_t(writer.touched | byte);
            writeCell(cell, byte);
            selectColorsFor(writer.context, cellColorIndex(byte));
            VidPaintBlank(writer.context, drv.position.videoOffset);
        }
    }
    advancePosition();
}

void writeBlankFieldCells(CellWriter& writer, uint16_t count) {
    for (uint16_t cell = 0; cell < count; ++cell) writeBlankFieldCell(writer);
}

// A flag on a cell while the cursor is hidden (a byte the host's memory held below the
// screen) is no cursor to put back.
void finishCellWriting(const CellWriter& writer) {
    if ((writer.touched & CELL_CURSOR) && drv.cursor.cursorShown == CELL_CURSOR) VidPaintCursor();
}
