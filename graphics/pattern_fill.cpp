// GfxPatternFill: a rectangle filled with a repeating one-bit pattern; pattern bits of 1
// paint the colour, bits of 0 leave the pixel as it was.
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "hw/hw.h"

namespace {

uint16_t recordWord(FarPtr pattern, uint16_t offset) { return hw::peekw(farAdd(pattern, offset)); }

// Source variables from the record; false for a pattern that cannot be drawn (no rows, no
// columns, or rows too wide for the signed bit count). A start row or column outside the
// pattern is taken modulo its size, which is where a repeating pattern would put it.
bool loadSource(FarPtr record) {
    PatternVariables& pattern = drv.pattern;
    const uint16_t height = recordWord(record, PATTERN_HEIGHT);
    const uint16_t width = recordWord(record, PATTERN_WIDTH);
    if (height == 0 || width == 0 || width > 0x7FFF) return false;
    const uint16_t startRow = uint16_t(recordWord(record, PATTERN_START_ROW) % height);
    const uint16_t startColumn = uint16_t(recordWord(record, PATTERN_START_COLUMN) % width);

    pattern.sourcePointer =
        FarPtr{recordWord(record, PATTERN_BITS), recordWord(record, uint16_t(PATTERN_BITS + 2))};
    pattern.bitmapBase = pattern.sourcePointer.offset;
    pattern.tileWidth = width;
    pattern.padBits = uint8_t((width & 7) == 0 ? 0 : 8 - (width & 7));
    pattern.tileColumn = startColumn;
    pattern.rowStride = uint16_t((width + 7) >> 3);
    pattern.tileHeight = height;
    pattern.tileRow = startRow;

    pattern.rowBase = uint16_t(pattern.bitmapBase + startRow * pattern.rowStride);
    pattern.rowLast = uint16_t(pattern.rowBase + pattern.rowStride - 1);
    pattern.sourcePointer.offset = uint16_t(pattern.rowBase + (startColumn >> 3));
    pattern.sourceBit = uint8_t(startColumn & 7);
    pattern.bitsLeft = int16_t(width - startColumn);
    return true;
}

void loadDestination(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    PatternVariables& pattern = drv.pattern;
    pattern.destRowBase = uint16_t(GfxSelectLine(y) + (x >> 3));
    pattern.destPointer = FarPtr{pattern.destRowBase, drv.videoSegment};
    pattern.rowsLeft = height;
    pattern.destStartBit = uint8_t(x & 7);
    pattern.destBit = pattern.destStartBit;
    pattern.fillWidth = width;
    pattern.widthLeft = width;
}

}  // namespace

void GfxPatternFill(uint16_t x, uint16_t y, uint16_t width, uint16_t height, FarPtr pattern,
                    uint16_t colour) {
    if (!GfxClipExtent(x, width) || !GfxClipExtent(y, height)) return;
    drv.pattern.fillColor = colour;
    if (!loadSource(pattern)) return;
    loadDestination(x, y, width, height);

    const uint16_t reach = uint16_t(drv.pattern.destStartBit + width);
    if (reach <= 8)
        GfxPatternNarrow();
    else if (reach <= 16)
        GfxPatternPair();
    else
        GfxPatternWide();
}
