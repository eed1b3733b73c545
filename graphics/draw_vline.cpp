// GfxDrawVLine: a vertical run of pixels.
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "hw/hw.h"
#include "hw/vga_regs.h"
#include "video/video.h"

void GfxDrawVLine(uint16_t x, uint16_t y, uint16_t length, uint16_t colour) {
    if (x >= SCREEN_PIXELS || !GfxClipExtent(y, length)) return;
    const uint8_t colourByte = uint8_t(colour);
    FarPtr target{uint16_t(GfxSelectLine(y) + (x >> 3)), drv.videoSegment};
    uint8_t bank = drv.line.firstLineBank;
    // One pixel column: the Bit Mask is the same on every line, so it is written once.
    vga::writeGraphics(vga::GC_BIT_MASK, uint8_t(0x80 >> (x & 7)));
    for (uint16_t row = 0; row < length; row = uint16_t(row + 1)) {
        static_cast<void>(hw::peekb(target));
        hw::pokeb(target, colourByte);
        target.offset = VidStepDown(target.offset, LINE_BYTES, bank);
    }
}
