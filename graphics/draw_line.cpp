// GfxDrawLine: an integer Bresenham line, always drawn one way along its major axis, so a
// line and its reverse give the same pixels.
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "video/video.h"

namespace {

struct LinePen {
    uint16_t offset;
    uint8_t mask;  // the pixel within the byte at offset
    uint8_t bank;
};

LinePen penAt(int16_t x, int16_t y) {
    const uint16_t line = GfxSelectLine(uint16_t(y));
    return LinePen{uint16_t(line + (x >> 3)), uint8_t(0x80 >> (x & 7)), drv.line.firstLineBank};
}

void stepRight(LinePen& pen) {
    pen.mask = uint8_t(pen.mask >> 1);
    if (pen.mask == 0) {
        pen.mask = 0x80;
        pen.offset = uint16_t(pen.offset + 1);
    }
}

void stepLeft(LinePen& pen) {
    pen.mask = uint8_t(pen.mask << 1);
    if (pen.mask == 0) {
        pen.mask = 0x01;
        pen.offset = uint16_t(pen.offset - 1);
    }
}

int16_t distance(int16_t a, int16_t b) { return int16_t(a > b ? a - b : b - a); }

// Along x, left to right; the line steps a row up or down when the error is above zero.
void drawAlongX(int16_t x1, int16_t y1, int16_t y2, int16_t deltaX, int16_t deltaY,
                uint8_t colour) {
    LineVariables& line = drv.line;
    line.straightIncrement = int16_t(2 * deltaY);
    line.diagonalIncrement = int16_t(2 * (deltaY - deltaX));
    line.rowStep = int16_t(y1 <= y2 ? LINE_BYTES : -LINE_BYTES);
    int16_t error = int16_t(2 * deltaY - deltaX);
    LinePen pen = penAt(x1, y1);
    for (int16_t step = 0; step <= deltaX; step = int16_t(step + 1)) {
        GfxMaskedWrite(pen.offset, pen.mask, colour);
        stepRight(pen);
        if (error > 0) {
            pen.offset = line.rowStep > 0 ? VidStepDown(pen.offset, LINE_BYTES, pen.bank)
                                          : VidStepUp(pen.offset, LINE_BYTES, pen.bank);
            error = int16_t(error + line.diagonalIncrement);
        } else {
            error = int16_t(error + line.straightIncrement);
        }
    }
}

// Along y, top to bottom; the line steps a column sideways when the error is above zero.
void drawAlongY(int16_t x1, int16_t y1, int16_t x2, int16_t deltaX, int16_t deltaY,
                uint8_t colour) {
    LineVariables& line = drv.line;
    line.columnStep = int16_t(x1 <= x2 ? 1 : -1);
    line.straightIncrement = int16_t(2 * deltaX);
    line.diagonalIncrement = int16_t(2 * (deltaX - deltaY));
    int16_t error = int16_t(2 * deltaX - deltaY);
    LinePen pen = penAt(x1, y1);
    for (int16_t step = 0; step <= deltaY; step = int16_t(step + 1)) {
        GfxMaskedWrite(pen.offset, pen.mask, colour);
        pen.offset = VidStepDown(pen.offset, LINE_BYTES, pen.bank);
        if (error > 0) {
            error = int16_t(error + line.diagonalIncrement);
            if (line.columnStep > 0)
                stepRight(pen);
            else
                stepLeft(pen);
        } else {
            error = int16_t(error + line.straightIncrement);
        }
    }
}

bool onScreen(int16_t coordinate) { return coordinate >= 0 && coordinate < int16_t(SCREEN_PIXELS); }

}  // namespace

void GfxDrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour) {
    // A line with an endpoint off the screen is not drawn at all: cutting it would move
    // its pixels off the Bresenham path of the whole line.
    if (!onScreen(x1) || !onScreen(y1) || !onScreen(x2) || !onScreen(y2)) return;
    const int16_t deltaX = distance(x1, x2);
    const int16_t deltaY = distance(y1, y2);
    if (deltaY <= deltaX) {
        if (x1 > x2)
            drawAlongX(x2, y2, y1, deltaX, deltaY, uint8_t(colour));
        else
            drawAlongX(x1, y1, y2, deltaX, deltaY, uint8_t(colour));
    } else {
        if (y1 > y2)
            drawAlongY(x2, y2, x1, deltaX, deltaY, uint8_t(colour));
        else
            drawAlongY(x1, y1, x2, deltaX, deltaY, uint8_t(colour));
    }
}
