// The pattern fill's source side: GfxPatternFetch delivers the next group of pattern bits
// of the current row, wrapping at the row's end; GfxPatternNextRow moves to the next row.
#include "frame/driver_state.h"
#include "graphics/graphics.h"
#include "hw/hw.h"

namespace {

// The top n bits of a byte, n = 1 to 8.
uint8_t topBits(uint8_t n) { return uint8_t(0xFF00u >> n); }

uint8_t sourceByte(uint16_t offset) {
    return hw::peekb(FarPtr{offset, drv.pattern.sourcePointer.segment});
}

// A pattern narrower than 8 pixels has one byte per row and may repeat more than once
// within one group, which the byte-wise fetch cannot do: build the group bit by bit from
// the row's one byte, so nothing outside the bitmap is read.
uint8_t fetchFromNarrowTile() {
    PatternVariables& pattern = drv.pattern;
    const uint8_t source = sourceByte(pattern.rowBase);
    uint8_t group = 0;
    for (uint8_t k = 0; k < pattern.fetchCount; k = uint8_t(k + 1)) {
        if (pattern.bitsLeft == 0) {
            pattern.sourceBit = 0;
            pattern.bitsLeft = int16_t(pattern.tileWidth);
        }
        group = uint8_t(group | (uint8_t(source << pattern.sourceBit) & 0x80) >> k);
        pattern.sourceBit = uint8_t(pattern.sourceBit + 1);
        pattern.bitsLeft = int16_t(pattern.bitsLeft - 1);
    }
    pattern.sourcePointer.offset = pattern.rowBase;
    return group;
}

// The row's last r bits (r < 8) followed by its first n - r bits.
uint8_t fetchAcrossRowEnd(uint8_t n, uint8_t r) {
    const PatternVariables& pattern = drv.pattern;
    uint16_t last = sourceByte(pattern.rowLast);
    // The byte before the last holds some of the r bits only when the padding leaves fewer
    // than r real bits in the last byte; a row that short has two bytes at least.
    if (r + pattern.padBits > 8)
        last = uint16_t(last | sourceByte(uint16_t(pattern.rowLast - 1)) << 8);
    const uint8_t tail = uint8_t((last >> pattern.padBits) & ((1u << r) - 1));
    const uint8_t head = uint8_t(sourceByte(pattern.rowBase) & topBits(uint8_t(n - r)));
    return uint8_t(tail << (8 - r) | head >> r);
}

}  // namespace

uint8_t GfxPatternFetch() {
    PatternVariables& pattern = drv.pattern;
    if (pattern.tileWidth < 8) return fetchFromNarrowTile();
    const uint8_t n = pattern.fetchCount;
    uint8_t o = pattern.sourceBit;
    int16_t r = pattern.bitsLeft;
    uint16_t p = pattern.sourcePointer.offset;
    uint8_t group;

    if (r == 0) {  // the row is used up; a fresh row holds at least 8 bits
        p = pattern.rowBase;
        r = int16_t(pattern.tileWidth);
        o = 0;
    }
    if (r >= int16_t(n)) {
        if (o + n <= 8) {
            group = uint8_t(uint8_t(sourceByte(p) << o) & topBits(n));
            o = uint8_t((o + n) & 7);
            if (o == 0) p = p == pattern.rowLast ? pattern.rowBase : uint16_t(p + 1);
        } else {
            const uint16_t pair = uint16_t(sourceByte(p) << 8 | sourceByte(uint16_t(p + 1)));
            group = uint8_t(uint8_t(uint16_t(pair << o) >> 8) & topBits(n));
            p = uint16_t(p + 1);
            o = uint8_t(o + n - 8);
        }
        r = int16_t(r - n);
    } else {
        group = fetchAcrossRowEnd(n, uint8_t(r));
        p = pattern.rowBase;
        o = uint8_t(n - r);
        r = int16_t(pattern.tileWidth - o);
    }
    pattern.sourcePointer.offset = p;
    pattern.sourceBit = o;
    pattern.bitsLeft = r;
    return group;
}

void GfxPatternNextRow() {
    PatternVariables& pattern = drv.pattern;
    if (pattern.tileRow == uint16_t(pattern.tileHeight - 1)) {
        pattern.tileRow = 0;
        pattern.rowBase = pattern.bitmapBase;
    } else {
        pattern.tileRow = uint16_t(pattern.tileRow + 1);
        pattern.rowBase = uint16_t(pattern.rowBase + pattern.rowStride);
    }
    pattern.rowLast = uint16_t(pattern.rowBase + pattern.rowStride - 1);
    pattern.sourcePointer.offset = uint16_t(pattern.rowBase + (pattern.tileColumn >> 3));
    pattern.sourceBit = uint8_t(pattern.tileColumn & 7);
    pattern.bitsLeft = int16_t(pattern.tileWidth - pattern.tileColumn);
}
