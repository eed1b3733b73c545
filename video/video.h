// Video modes, bank window, palette, colour cache and the cell painters.
#pragma once
#include <cstdint>

#include "frame/driver_state.h"
#include "hw/far_ptr.h"
#include "hw/hw.h"
#include "hw/vga_regs.h"

constexpr uint16_t LINE_BYTES = 128;
constexpr uint16_t VIDEO_SEGMENT = 0xA000;
constexpr uint8_t RAW_BIOS_MODE = 0xFF;
constexpr uint8_t MODE_FLAG_COLOR = 0x04;
constexpr uint8_t NO_COLOR_INDEX = 0xFF;

// ColorCache regions, window offsets in bank 1 (lines 1021-1023, bytes 96-127).
constexpr uint16_t CACHE_FOREGROUND = 0xFEE0;
constexpr uint16_t CACHE_BACKGROUND = 0xFF60;
constexpr uint16_t CACHE_PATTERN = 0xFFE0;

extern const uint8_t BIOS_MODE_TABLE[12];

uint16_t VidSaveMode(ModeDescriptor& descriptor);
int16_t VidSetMode(const ModeDescriptor& descriptor);
void VidSetPalette(const PaletteRequest& request);
// Turns the picture on: the attribute index with its palette-address-source bit set.
void VidEnableDisplay();
void VidClearScreen(uint16_t byteCount, uint8_t colour);
// One 16-bit write to the bank register, reads and writes in the same bank (bank in both
// nibbles). Inline: every painted cell selects its bank first. The index/value word is
// formed with one multiply, as the bank is 0 or 1.
inline uint16_t VidBankWord(uint8_t bank) { return uint16_t(vga::EXT_BANK | bank * 0x1100u); }
inline void VidSelectBank(uint8_t bank) { hw::outw(vga::EXT_INDEX, VidBankWord(bank)); }
// VidSelectBank(1) out of line, for the painters' carry path: in the image it keeps every
// register, so a call costs its caller nothing it must save.
#if defined(VGACELL_REALMODE)
[[gnu::cold, gnu::noinline, gnu::no_caller_saved_registers]]
#else
[[gnu::cold, gnu::noinline]]
#endif
void VidSelectBankOne();

// The bank-crossing rule, the one way every line-by-line routine steps: add LINE_BYTES (or
// any step) to a 16-bit window offset; a carry past 0xFFFF selects bank 1 and records it in
// bank, a borrow below 0 selects bank 0. Nothing goes past bank 1. Inline, because it runs
// after every row of every inner loop; the bank is written only when the offset wraps.
inline uint16_t VidStepDown(uint16_t offset, uint16_t step, uint8_t& bank) {
    if (hw::addCarries(offset, step)) {
        bank = 1;
        VidSelectBank(1);
    }
    return offset;
}
inline uint16_t VidStepUp(uint16_t offset, uint16_t step, uint8_t& bank) {
    const uint16_t next = uint16_t(offset - step);
    if (next > offset) {
        bank = 0;
        VidSelectBank(0);
    }
    return next;
}

struct CellPaintContext {
    uint8_t bank;          // bank of the text row's first line; painters select it first
    uint16_t glyphHeight;  // 8, 14 or 19 unrolled; any other height up to 20 by a loop
    FarPtr glyphArea;      // glyph 0; glyph 0xFFFF is the TempGlyphSlot just before it
    uint16_t glyphCount;   // glyphs the area holds: others read nothing outside it
    uint8_t lastColorIndex;
};

// Painter contract: the caller programs Map Mask 0x0F, write mode 0, read mode 0, function
// XOR, Read Map Select 0, Bit Mask 0xFF, Set/Reset 0, sets lastColorIndex to NO_COLOR_INDEX,
// and calls VidSelectCellColors only when a cell's colour index differs from the last one.
// No video read may come between VidSelectCellColors and the painter: it reloads the latches.
// A glyph the font does not hold paints GLYPH_SUBSTITUTE, or a blank cell without one.
void VidBuildColorCache(const uint8_t* foregroundColors, const uint8_t* backgroundColors,
                        uint16_t colorsPerGroup, uint16_t groups);
void VidSelectCellColors(CellPaintContext& context, uint8_t index);
void VidDrawGlyph(CellPaintContext& context, uint16_t videoOffset, uint16_t glyph);
void VidPaintBlank(CellPaintContext& context, uint16_t videoOffset);
