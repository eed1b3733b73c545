// Palette registers through the BIOS, one register per call.
#include "hw/hw.h"
#include "hw/vga_regs.h"
#include "video/video.h"

namespace {

constexpr uint16_t PALETTE_REQUEST_HEADER_WORDS = 3;
constexpr uint16_t PALETTE_REQUEST_CAPACITY = sizeof(PaletteRequest::values) / sizeof(uint16_t);

// The value count is the byte length in words less the three header words. The driver's
// requests hold at most sixteen values, so a longer length stops at the record's end.
uint16_t paletteValueCount(const PaletteRequest& request) {
    const uint16_t words = uint16_t(request.byteLength >> 1);
    if (words <= PALETTE_REQUEST_HEADER_WORDS) return 0;
    const uint16_t count = uint16_t(words - PALETTE_REQUEST_HEADER_WORDS);
    return count < PALETTE_REQUEST_CAPACITY ? count : PALETTE_REQUEST_CAPACITY;
}

}  // namespace

void VidSetPalette(const PaletteRequest& request) {
    const uint16_t count = paletteValueCount(request);
    const uint8_t first = uint8_t(request.firstRegister);
    for (uint16_t value = 0; value < count; ++value) {
        hw::biosSetPaletteRegister(uint8_t(first + value), uint8_t(request.values[value]));
    }
}

// Not every BIOS's palette call sets the palette-address-source bit: one writes back the
// index it found, and a mode set leaves that index with the bit clear.
void VidEnableDisplay() { vga::writeAttributeIndex(vga::ATTR_PALETTE_SOURCE); }
