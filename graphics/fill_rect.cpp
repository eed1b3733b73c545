// GfxFillRect: a filled rectangle, drawn column pass by column pass.
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "hw/hw.h"
#include "hw/vga_regs.h"
#include "video/video.h"

namespace {

// One byte column from the top line down: Bit Mask once, then a latch read and a write of
// the colour on each line, stepping into bank 1 where the offset carries.
void fillColumn(uint16_t offset, uint16_t height, uint8_t mask, uint8_t colour) {
    vga::writeGraphics(vga::GC_BIT_MASK, mask);
    uint8_t bank = drv.line.firstLineBank;
    FarPtr target{offset, drv.videoSegment};
    for (uint16_t row = 0; row < height; row = uint16_t(row + 1)) {
        static_cast<void>(hw::peekb(target));
        hw::pokeb(target, colour);
        target.offset = VidStepDown(target.offset, LINE_BYTES, bank);
    }
}

// The bytes between the edge columns, covered whole: plain stores with Bit Mask 0xFF.
void fillWholeBytes(uint16_t offset, uint16_t height, uint16_t count, uint8_t colour) {
    vga::writeGraphics(vga::GC_BIT_MASK, 0xFF);
    uint8_t bank = drv.line.firstLineBank;
    for (uint16_t row = 0; row < height; row = uint16_t(row + 1)) {
        hw::fillFar(FarPtr{offset, drv.videoSegment}, colour, count);
        offset = VidStepDown(offset, LINE_BYTES, bank);
    }
}

}  // namespace

void GfxFillRect(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t colour) {
    if (!GfxClipExtent(x, width) || !GfxClipExtent(y, height)) return;
    SpanVariables& span = drv.span;
    const uint8_t colourByte = uint8_t(colour);
    const uint16_t top = GfxSelectLine(y);
    GfxSpanColumns(x, width);
    span.byteDistance = uint16_t(span.endByte - span.startByte);

    if (span.byteDistance == 0) {
        const uint8_t mask =
            uint8_t(LEFT_EDGE_MASKS[span.startBit] & RIGHT_EDGE_MASKS[span.endBit]);
        fillColumn(uint16_t(top + span.startByte), height, mask, colourByte);
        return;
    }
    fillColumn(uint16_t(top + span.startByte), height, LEFT_EDGE_MASKS[span.startBit], colourByte);
    // Each pass starts again from the top line, so it starts again in the top line's bank.
    VidSelectBank(drv.line.firstLineBank);
    const uint16_t wholeBytes = uint16_t(span.byteDistance - 1);
    if (wholeBytes != 0) {
        fillWholeBytes(uint16_t(top + span.startByte + 1), height, wholeBytes, colourByte);
        VidSelectBank(drv.line.firstLineBank);
    }
    fillColumn(uint16_t(top + span.endByte), height, RIGHT_EDGE_MASKS[span.endBit], colourByte);
}
