// Glyph cells and blank field cells, shared by DrvWriteText and DrvWriteField.
#include "text/cell_writer.h"

#include "text/cell_store.h"
#include "text/rectangle_walk.h"

namespace {

// Cells past the end of the row (or of a row outside the store or the frame) are counted
// as passed but not painted: the position still moves on, and no byte outside the row's
// cells or its scan lines is touched.
bool claimCell(CellWriter& writer) {
    if (writer.cellsInRow == 0) return false;
    writer.cellsInRow = uint16_t(writer.cellsInRow - 1);
    return true;
}

void advancePosition() {
    TextPosition& position = drv.position;
    position.cellIndex = uint16_t(position.cellIndex + 1);
    position.videoOffset = uint16_t(position.videoOffset + 1);
}

}  // namespace

CellWriter beginCellWriting(uint16_t colour) {
    programCellPainting();
    VidSelectBank(drv.position.videoBank);
    CellWriter writer{};
    writer.context = textPaintContext();
    writer.colour = uint8_t(colour);
    writer.touched = 0;
    writer.cellsInRow = rowsThatFit(drv.position.textRow, 1) == 0
                            ? 0
                            : cellsThatFit(currentColumn(), CELL_COLUMNS);
    return writer;
}

void writeGlyphCell(CellWriter& writer, uint16_t glyph) {
    if (claimCell(writer)) {
        const uint16_t cell = drv.position.cellIndex;
        const uint8_t before = readCell(cell);
        writer.touched = uint8_t(writer.touched | before);
        const uint8_t byte = uint8_t((before & 0xD8) | writer.colour);
        writeCell(cell, byte);
        selectColorsFor(writer.context, uint8_t(byte & 0xBF));
        VidDrawGlyph(writer.context, drv.position.videoOffset, glyph);
    }
    advancePosition();
}

void writeBlankFieldCell(CellWriter& writer) {
    if (claimCell(writer)) {
        const uint16_t cell = drv.position.cellIndex;
        const uint8_t before = readCell(cell);
        if (!(before & CELL_BLANK)) {  // a blank cell costs no video access
            const uint8_t byte = uint8_t(((before | CELL_BLANK) & 0xF8) | writer.colour);
            writer.touched = uint8_t(writer.touched | byte);
            writeCell(cell, byte);
            selectColorsFor(writer.context, uint8_t(byte & 0x9F));
            VidPaintBlank(writer.context, drv.position.videoOffset);
        }
    }
    advancePosition();
}

void writeBlankFieldCells(CellWriter& writer, uint16_t count) {
    for (uint16_t cell = 0; cell < count; ++cell) writeBlankFieldCell(writer);
}

void finishCellWriting(const CellWriter& writer) {
    if (writer.touched & CELL_CURSOR) VidPaintCursor();
}
