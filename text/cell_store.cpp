// Text position and the cell store: DrvSetPosition, DrvInvalidateBlanks and the limits.
#include "text/cell_store.h"

#include "frame/entries.h"
#include "hw/vga_regs.h"

// Below the screen lie the colour cache's lines, which a row painted there would spoil. In
// the 1023-line mode the cache shares the screen's last lines: there the configuration keeps
// its rows above them (the shipped one stops at 72 rows of 14 lines, on line 1007).
uint16_t textScreenLines() {
    const uint16_t lines = drv.screenMode.lineCount;
    return lines == 0 || lines > TEXT_FRAME_LINES ? TEXT_FRAME_LINES : lines;
}

uint16_t rowsThatFit(uint16_t row, uint16_t rows) {
    const uint16_t height = drv.font.glyphHeight;
    if (height == 0) return 0;
    const uint16_t storeRows = row < CELL_ROWS ? uint16_t(CELL_ROWS - row) : 0;
    const uint16_t frameRowCount = uint16_t(textScreenLines() / height);
    const uint16_t frameRows = row < frameRowCount ? uint16_t(frameRowCount - row) : 0;
    uint16_t fitting = rows;
    if (fitting > storeRows) fitting = storeRows;
    if (fitting > frameRows) fitting = frameRows;
    return fitting;
}

uint16_t cellsThatFit(uint16_t column, uint16_t width) {
    if (column >= CELL_COLUMNS) return 0;
    const uint16_t room = uint16_t(CELL_COLUMNS - column);
    return width < room ? width : room;
}

uint16_t currentColumn() {
    const TextPosition& position = drv.position;
    return uint16_t(position.cellIndex - position.textRow * CELL_COLUMNS);
}

uint32_t cellFrameAddress(uint16_t row, uint16_t column) {
    return uint32_t(row) * drv.rowBytes + column;
}

CellPaintContext textPaintContext() {
    CellPaintContext context{};
    context.bank = drv.position.videoBank;
    context.glyphHeight = drv.font.glyphHeight;
    context.glyphArea = drv.font.glyphs;
    context.glyphCount = drv.font.glyphCount;
    context.lastColorIndex = NO_COLOR_INDEX;
    return context;
}

void programCellPainting() {
    vga::writeSequencer(vga::SEQ_MAP_MASK, vga::MAP_MASK_ALL);
    vga::writeGraphics(vga::GC_DATA_ROTATE, vga::ROTATE_XOR);
    vga::writeGraphics(vga::GC_READ_MAP_SELECT, 0);
    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_0);
    vga::writeGraphics(vga::GC_BIT_MASK, 0xFF);
    vga::writeGraphics(vga::GC_SET_RESET, 0);
}

void DrvSetPosition(uint16_t column, uint16_t row) {
    TextPosition& position = drv.position;
    const uint32_t rowAddress = uint32_t(row) * drv.rowBytes;
    position.textRow = row;
    position.cellIndex = uint16_t(row * CELL_COLUMNS + column);
    position.anchorCell = position.cellIndex;
    position.videoBank = uint8_t(rowAddress >> 16);
    // The row address is a multiple of 128, so adding the column never carries.
    position.videoOffset = uint16_t(uint16_t(rowAddress) + column);
}

uint16_t DrvInvalidateBlanks() {
    // A word at a time: CELL_BUFFER_BYTES is even.
    constexpr uint16_t KEEP_ALL_BUT_BLANK = uint16_t(~(CELL_BLANK | CELL_BLANK << 8));
    for (uint16_t cell = 0; cell < CELL_BUFFER_BYTES; cell = uint16_t(cell + 2)) {
        const FarPtr address = cellAddress(cell);
        hw::pokew(address, uint16_t(hw::peekw(address) & KEEP_ALL_BUT_BLANK));
    }
    return 2;
}
