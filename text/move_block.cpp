// DrvMoveBlock: copies a rectangle of cells, pixels and cell bytes, to another place. Reads
// come from the source's bank and writes go to the destination's, through the latches.
#include "frame/entries.h"
#include "hw/vga_regs.h"
#include "text/cell_store.h"

namespace {

struct BlockCopy {
    uint16_t width;
    uint16_t lines;
    bool backward;
};

// Each address is a full frame address, so it carries its own bank: a line never straddles
// the banks, but one line may lie in bank 0 and the next in bank 1.
void copyLines(const BlockCopy& copy, uint32_t source, uint32_t destination) {
    for (uint16_t line = 0; line < copy.lines; ++line) {
        const uint8_t sourceBank = uint8_t(source >> 16);
        const uint8_t destinationBank = uint8_t(destination >> 16);
        vga::writeBank(uint8_t(destinationBank << 4 | sourceBank));
        const uint16_t from = uint16_t(source);
        const uint16_t to = uint16_t(destination);
        if (!copy.backward) {
            hw::copyFar(videoAddress(to), videoAddress(from), copy.width);
            source += LINE_BYTES;
            destination += LINE_BYTES;
            continue;
        }
        for (uint16_t byte = 0; byte < copy.width; ++byte) {
            // Each read loads the four latches, and the write in write mode 1 stores them.
            hw::peekb(videoAddress(uint16_t(from - byte)));
            hw::pokeb(videoAddress(uint16_t(to - byte)), 0);
        }
        source -= LINE_BYTES;
        destination -= LINE_BYTES;
    }
}

void copyCells(const BlockCopy& copy, uint16_t rows, uint16_t source, uint16_t destination) {
    for (uint16_t row = 0; row < rows; ++row) {
        if (!copy.backward) {
            hw::copyFar(cellAddress(destination), cellAddress(source), copy.width);
            source = uint16_t(source + CELL_COLUMNS);
            destination = uint16_t(destination + CELL_COLUMNS);
            continue;
        }
        for (uint16_t byte = 0; byte < copy.width; ++byte) {
            writeCell(uint16_t(destination - byte), readCell(uint16_t(source - byte)));
        }
        source = uint16_t(source - CELL_COLUMNS);
        destination = uint16_t(destination - CELL_COLUMNS);
    }
}

void moveBlock(uint16_t width, uint16_t rows, uint16_t column, uint16_t row) {
    const TextPosition& position = drv.position;
    uint16_t sourceCell = position.cellIndex;
    uint16_t destinationCell = uint16_t(row * CELL_COLUMNS + column);
    uint32_t source = uint32_t(position.videoBank) << 16 | position.videoOffset;
    uint32_t destination = cellFrameAddress(row, column);
    // Copying from the end whenever the destination lies after the source never reads a
    // byte the copy has already overwritten.
    const BlockCopy copy{width, uint16_t(rows * drv.font.glyphHeight),
                         destinationCell > sourceCell};
    if (copy.backward) {
        const uint16_t cellDistance = uint16_t((rows - 1) * CELL_COLUMNS + (width - 1));
        const uint32_t lineDistance = uint32_t(copy.lines - 1) * LINE_BYTES + (width - 1);
        sourceCell = uint16_t(sourceCell + cellDistance);
        destinationCell = uint16_t(destinationCell + cellDistance);
        source += lineDistance;
        destination += lineDistance;
    }
    copyLines(copy, source, destination);
    copyCells(copy, rows, sourceCell, destinationCell);
}

}  // namespace

void DrvMoveBlock(uint16_t width, uint16_t rows, uint16_t column, uint16_t row) {
    CursorState& cursor = drv.cursor;
    const bool shown = cursor.cursorShown == CELL_CURSOR;
    if (shown) {
        // Off before the copy, so that its flag does not travel with the copied bytes.
        writeCell(cursor.cursorCell, uint8_t(readCell(cursor.cursorCell) & ~CELL_CURSOR));
        VidPaintCursor();
    }
    vga::writeSequencer(vga::SEQ_MAP_MASK, vga::MAP_MASK_ALL);
    vga::writeGraphics(vga::GC_ENABLE_SET_RESET, 0);
    vga::writeGraphics(vga::GC_DATA_ROTATE, vga::ROTATE_REPLACE);
    vga::writeGraphics(vga::GC_READ_MAP_SELECT, 0);
    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_1);

    // Clipped so that source and destination both stay within the store and the screen.
    const uint16_t sourceColumn = currentColumn();
    const uint16_t fittingWidth = cellsThatFit(column, cellsThatFit(sourceColumn, width));
    const uint16_t fittingRows = rowsThatFit(row, rowsThatFit(drv.position.textRow, rows));
    if (fittingWidth != 0 && fittingRows != 0) moveBlock(fittingWidth, fittingRows, column, row);

    if (shown) {
        writeCell(cursor.cursorCell, uint8_t(readCell(cursor.cursorCell) | CELL_CURSOR));
        VidPaintCursor();
    }
}
