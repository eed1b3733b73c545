// Recording and setting video modes: the BIOS mode table, the 128-byte scan line and the
// blink bit.
#include "hw/hw.h"
#include "hw/vga_regs.h"
#include "video/video.h"

// Index = 2 x line class + colour bit.
constinit const uint8_t BIOS_MODE_TABLE[12] = {0x0E, 0x0E, 0x0F, 0x10, 0x11, 0x12,
                                               0x52, 0x52, 0x55, 0x55, 0x57, 0x57};

namespace {

constexpr uint16_t NO_LINE_CLASS = 0xFFFF;
// The last class is 1023 lines: line 1023 of bank 1 is the last the window reaches.
constexpr uint16_t LINE_CLASS_COUNTS[6] = {200, 350, 480, 600, 768, 1023};
constexpr uint8_t CRTC_OFFSET_128_BYTES = 0x40;  // words per line per plane

uint16_t lineClass(uint16_t lineCount) {
    for (uint16_t lineClass = 0; lineClass < 6; ++lineClass) {
        if (LINE_CLASS_COUNTS[lineClass] == lineCount) return lineClass;
    }
    return NO_LINE_CLASS;
}

// The index is written with the palette-address-source bit clear, so the picture stays
// blanked until the index is next written with it set (VidEnableDisplay).
void clearBlinkBit() {
    vga::writeAttributeIndex(vga::ATTR_MODE_CONTROL);
    const uint8_t modeControl = vga::readAttributeData();
    vga::writeAttributeData(uint8_t(modeControl & ~vga::ATTR_MODE_BLINK));
}

}  // namespace

uint16_t VidSaveMode(ModeDescriptor& descriptor) {
    descriptor.biosMode = hw::biosGetMode();
    descriptor.modeFlags = RAW_BIOS_MODE;
    return 0;
}

int16_t VidSetMode(const ModeDescriptor& descriptor) {
    if (descriptor.modeFlags == RAW_BIOS_MODE) {
        hw::biosSetMode(descriptor.biosMode);
        return 0;
    }
    const uint16_t found = lineClass(descriptor.lineCount);
    if (found == NO_LINE_CLASS) return -1;
    const uint16_t colourBit = (descriptor.modeFlags & MODE_FLAG_COLOR) ? 1 : 0;
    hw::biosSetMode(BIOS_MODE_TABLE[uint16_t(found * 2 + colourBit)]);
    vga::writeCrtc(vga::CRTC_OFFSET, CRTC_OFFSET_128_BYTES);
    clearBlinkBit();
    return 0;
}
