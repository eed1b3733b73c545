// DrvErase: the cells of a rectangle that show anything become blank in their background.
#include "frame/entries.h"
#include "text/rectangle_walk.h"

namespace {

void eraseCell(CellPaintContext& context, uint16_t cell, uint16_t videoOffset) {
    const uint8_t kept = uint8_t(readCell(cell) & CELL_KEPT_BY_BLANK);
    if (kept & CELL_BLANK) return;  // already blank: no video access at all
    const uint8_t byte = uint8_t(kept | CELL_BLANK);
    writeCell(cell, byte);
    selectColorsFor(context, cellColorIndex(byte));
    VidPaintBlank(context, videoOffset);
}

}  // namespace

void DrvErase(uint16_t width, uint16_t rows) {
    const bool shown = drv.cursor.cursorShown == CELL_CURSOR;
    if (shown) VidPaintCursor();
    programCellPainting();
    VidSelectBank(drv.position.videoBank);
    CellPaintContext context = textPaintContext();
    walkRectangle(context, width, rows, eraseCell);
    // Erasing keeps CELL_CURSOR on its cell; the cursor comes back in the cell's colours.
    if (shown) VidPaintCursor();
}
