// The masked write and the line start that every primitive is built from.
#include "frame/driver_state.h"
#include "graphics/graphics.h"
#include "hw/hw.h"
#include "hw/vga_regs.h"
#include "video/video.h"

void GfxMaskedWrite(uint16_t offset, uint8_t mask, uint8_t colour) {
    vga::writeGraphics(vga::GC_BIT_MASK, mask);
    const FarPtr target{offset, drv.videoSegment};
    // The value read is not needed: the read is there to load the four latches, which give
    // the masked-off pixels their old values back.
    static_cast<void>(hw::peekb(target));
    hw::pokeb(target, colour);
}

uint16_t GfxSelectLine(uint16_t y) {
    const uint32_t product = uint32_t(y) * LINE_BYTES;
    drv.line.firstLineBank = uint8_t(product >> 16);
    VidSelectBank(drv.line.firstLineBank);
    return uint16_t(product);
}
