// GfxFillSpan: a horizontal run of pixels on one line.
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "hw/hw.h"
#include "hw/vga_regs.h"

void GfxSpanColumns(uint16_t x, uint16_t width) {
    SpanVariables& span = drv.span;
    const uint16_t lastX = uint16_t(x + width - 1);
    span.startByte = uint8_t(x >> 3);
    span.startBit = uint8_t(x & 7);
    span.endByte = uint8_t(lastX >> 3);
    span.endBit = uint8_t(lastX & 7);
}

void GfxFillSpan(uint16_t x, uint16_t y, uint16_t width, uint16_t colour) {
    if (y >= SCREEN_PIXELS || !GfxClipExtent(x, width)) return;
    const SpanVariables& span = drv.span;
    const uint8_t colourByte = uint8_t(colour);
    // A line of 128 bytes never straddles two banks, so the span selects one bank only.
    const uint16_t line = GfxSelectLine(y);
    GfxSpanColumns(x, width);

    if (span.endByte == span.startByte) {
        const uint8_t mask =
            uint8_t(LEFT_EDGE_MASKS[span.startBit] & RIGHT_EDGE_MASKS[span.endBit]);
        GfxMaskedWrite(uint16_t(line + span.startByte), mask, colourByte);
        return;
    }
    GfxMaskedWrite(uint16_t(line + span.startByte), LEFT_EDGE_MASKS[span.startBit], colourByte);
    const uint16_t wholeBytes = uint16_t(span.endByte - span.startByte - 1);
    if (wholeBytes != 0) {
        // Bytes covered whole need no latches: Bit Mask 0xFF and plain stores.
        vga::writeGraphics(vga::GC_BIT_MASK, 0xFF);
        hw::fillFar(FarPtr{uint16_t(line + span.startByte + 1), drv.videoSegment}, colourByte,
                    wholeBytes);
    }
    GfxMaskedWrite(uint16_t(line + span.endByte), RIGHT_EDGE_MASKS[span.endBit], colourByte);
}
