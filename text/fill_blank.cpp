// DrvFillBlank: a rectangle of blank cells of one background group, painted from the latches.
#include "frame/entries.h"
#include "hw/vga_regs.h"
#include "text/cell_store.h"

namespace {

void programLatchFill() {
    vga::writeSequencer(vga::SEQ_MAP_MASK, vga::MAP_MASK_ALL);
    vga::writeGraphics(vga::GC_ENABLE_SET_RESET, 0);
    vga::writeGraphics(vga::GC_DATA_ROTATE, vga::ROTATE_REPLACE);
    vga::writeGraphics(vga::GC_READ_MAP_SELECT, 0);
    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_0);
    vga::writeGraphics(vga::GC_BIT_MASK, 0xFF);
    vga::writeGraphics(vga::GC_SET_RESET, 0);
}

void fillCells(uint16_t width, uint16_t rows, uint8_t fill) {
    uint16_t cell = drv.position.cellIndex;
    for (uint16_t row = 0; row < rows; ++row) {
        hw::fillFar(cellAddress(cell), fill, width);
        cell = uint16_t(cell + CELL_COLUMNS);
    }
}

// Write mode 1 stores the latches whatever the CPU byte: one read of the cache's pattern
// byte makes every later write paint eight background pixels in all four planes.
void fillLines(uint16_t width, uint16_t lines, uint8_t colorIndex) {
    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_1);
    VidSelectBank(1);
    hw::peekb(videoAddress(uint16_t(CACHE_PATTERN + colorIndex)));
    uint8_t bank = drv.position.videoBank;
    VidSelectBank(bank);
    uint16_t offset = drv.position.videoOffset;
    for (uint16_t line = 0; line < lines; ++line) {
        hw::fillFar(videoAddress(offset), 0, width);
        offset = VidStepDown(offset, LINE_BYTES, bank);
    }
}

}  // namespace

void DrvFillBlank(uint16_t width, uint16_t rows, uint16_t group) {
    CursorState& cursor = drv.cursor;
    const bool shown = cursor.cursorShown == CELL_CURSOR;
    if (shown) VidPaintCursor();  // off, in the colours the cell has before the fill
    programLatchFill();

    const uint8_t fill = uint8_t((uint8_t(group << 3) & ~CELL_FLAGS) | CELL_BLANK);
    // Clipped to the store and the screen: nothing lands past column 127, row 126 or the
    // mode's last line.
    const uint16_t fittingWidth = cellsThatFit(currentColumn(), width);
    const uint16_t fittingRows = rowsThatFit(drv.position.textRow, rows);
    fillCells(fittingWidth, fittingRows, fill);
    const uint16_t lines = uint16_t(fittingRows * drv.font.glyphHeight);
    fillLines(fittingWidth, lines, cellColorIndex(fill));

    if (shown) {
        writeCell(cursor.cursorCell, uint8_t(readCell(cursor.cursorCell) | CELL_CURSOR));
        VidPaintCursor();
    }
}
