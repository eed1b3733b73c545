// Clearing the start of the window to one colour.
#include "hw/hw.h"
#include "hw/vga_regs.h"
#include "video/video.h"

void VidClearScreen(uint16_t byteCount, uint8_t colour) {
    vga::writeSequencer(vga::SEQ_MAP_MASK, vga::MAP_MASK_ALL);
    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_2);
    vga::writeGraphics(vga::GC_DATA_ROTATE, vga::ROTATE_REPLACE);
    vga::writeGraphics(vga::GC_BIT_MASK, 0xFF);
    vga::writeGraphics(vga::GC_SET_RESET, 0);

    // In write mode 2 each byte sets its eight pixels to the colour's low four bits. Whole
    // words only: an odd count leaves its last byte alone. No bank is selected.
    const uint16_t colourWord = uint16_t(colour | colour << 8);
    const uint16_t words = uint16_t(byteCount >> 1);
    FarPtr target{0, drv.videoSegment};
    for (uint16_t word = 0; word < words; ++word) {
        hw::pokew(target, colourWord);
        target.offset = uint16_t(target.offset + 2);
    }
    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_0);
}
