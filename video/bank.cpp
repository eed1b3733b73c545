// The bank window: one 16-bit write to the adapter's bank register.
#include "hw/vga_regs.h"
#include "video/video.h"

void VidSelectBank(uint8_t bank) {
    // Reads and writes use the same bank: bank in both nibbles.
    vga::writeBank(uint8_t(bank << 4 | bank));
}
