// The text cursor: an inversion of some lines of one cell, shown and removed by the same
// painting, so no pixels are saved.
#include "frame/entries.h"
#include "hw/vga_regs.h"
#include "text/cell_store.h"

namespace {

constexpr uint16_t CURSOR_SHAPE_BLOCK = 1;
constexpr uint16_t CURSOR_UNDERLINE_LINES = 2;

void setCursorLines(uint16_t shape) {
    CursorState& cursor = drv.cursor;
    const uint16_t height = drv.font.glyphHeight;
    if (shape == CURSOR_SHAPE_BLOCK || height < CURSOR_UNDERLINE_LINES) {
        cursor.cursorStart = 0;
        cursor.cursorLines = height;
        return;
    }
    cursor.cursorStart = uint16_t((height - CURSOR_UNDERLINE_LINES) * LINE_BYTES);
    cursor.cursorLines = CURSOR_UNDERLINE_LINES;
}

}  // namespace

void DrvCursorShape(uint16_t shape, uint16_t spare) {
    CursorState& cursor = drv.cursor;
    // A shape changed while the cursor shows would leave the old lines inverted: take the
    // cursor off in its old shape and put it back in the new one.
    const bool shown = cursor.cursorShown == CELL_CURSOR;
    if (shown) VidPaintCursor();
    cursor.cursorShape = shape;
    cursor.cursorShapeSpare = spare;
    setCursorLines(shape);
    if (shown) VidPaintCursor();
}

void DrvCursorOn() {
    CursorState& cursor = drv.cursor;
    const TextPosition& position = drv.position;
    if (cursor.cursorShown == CELL_CURSOR) return;
    // The cursor goes on the anchor cell, and its screen place is computed from that cell, so
    // that both name one cell even after a writer has moved the position on. A cell outside
    // the store or the screen gets no cursor: it has no byte to carry the flag.
    const uint16_t column = uint16_t(position.anchorCell - position.textRow * CELL_COLUMNS);
    if (column >= CELL_COLUMNS || rowsThatFit(position.textRow, 1) == 0) return;
    const uint32_t address = cellFrameAddress(position.textRow, column);
    cursor.cursorShown = CELL_CURSOR;
    cursor.cursorOffset = uint16_t(address);
    cursor.cursorBank = uint8_t(address >> 16);
    cursor.cursorCell = position.anchorCell;
    writeCell(cursor.cursorCell, uint8_t(readCell(cursor.cursorCell) | CELL_CURSOR));
    VidPaintCursor();
}

void DrvCursorOff() {
    CursorState& cursor = drv.cursor;
    if (cursor.cursorShown == 0) return;
    cursor.cursorShown = 0;
    writeCell(cursor.cursorCell, uint8_t(readCell(cursor.cursorCell) & ~CELL_CURSOR));
    VidPaintCursor();
}

void VidPaintCursor() {
    const CursorState& cursor = drv.cursor;
    vga::writeSequencer(vga::SEQ_MAP_MASK, vga::MAP_MASK_ALL);
    vga::writeGraphics(vga::GC_ENABLE_SET_RESET, 0);
    vga::writeGraphics(vga::GC_DATA_ROTATE, vga::ROTATE_XOR);
    vga::writeGraphics(vga::GC_READ_MAP_SELECT, 0);
    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_2);
    vga::writeGraphics(vga::GC_BIT_MASK, 0xFF);

    // The value bytes of the cache read back as colour numbers in read mode 0; their XOR
    // swaps foreground and background pixels when written in write mode 2 over the latches.
    const uint8_t colorIndex = cellColorIndex(readCell(cursor.cursorCell));
    VidSelectBank(1);
    const uint8_t foreground = hw::peekb(videoAddress(uint16_t(CACHE_FOREGROUND + colorIndex)));
    const uint8_t background = hw::peekb(videoAddress(uint16_t(CACHE_BACKGROUND + colorIndex)));
    const uint8_t inversion = uint8_t(foreground ^ background);

    uint8_t bank = cursor.cursorBank;
    VidSelectBank(bank);
    uint16_t offset = VidStepDown(cursor.cursorOffset, cursor.cursorStart, bank);
    for (uint16_t line = 0; line < cursor.cursorLines; ++line) {
        const FarPtr address = videoAddress(offset);
        hw::peekb(address);  // loads the latches with the line's eight pixels
        hw::pokeb(address, inversion);
        offset = VidStepDown(offset, LINE_BYTES, bank);
    }
}
