// The walk of DrvErase and DrvSetBackground over a rectangle from the current cell: cells
// left to right, rows top to bottom, the context's bank following the rows into bank 1.
#pragma once
#include <cstdint>

#include "text/cell_store.h"

// action(context, cell, videoOffset) is called once for every cell of the rectangle.
template <typename CellAction>
void walkRectangle(CellPaintContext& context, uint16_t width, uint16_t rows, CellAction action) {
    // Clipped to the store and the screen: nothing past column 127, row 126 or the mode's
    // last line.
    const uint16_t fittingWidth = cellsThatFit(currentColumn(), width);
    const uint16_t fittingRows = rowsThatFit(drv.position.textRow, rows);
    uint16_t rowCell = drv.position.cellIndex;
    uint16_t rowOffset = drv.position.videoOffset;
    for (uint16_t row = 0; row < fittingRows; ++row) {
        for (uint16_t column = 0; column < fittingWidth; ++column) {
            action(context, uint16_t(rowCell + column), uint16_t(rowOffset + column));
        }
        rowCell = uint16_t(rowCell + CELL_COLUMNS);
        rowOffset = VidStepDown(rowOffset, drv.rowBytes, context.bank);
    }
}

// Colours are loaded only when the index changes from the last cell painted.
inline void selectColorsFor(CellPaintContext& context, uint8_t colorIndex) {
    if (colorIndex != context.lastColorIndex) VidSelectCellColors(context, colorIndex);
}
