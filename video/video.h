// Video modes, bank window, palette, colour cache and the cell painters.
#pragma once
#include <cstdint>

#include "frame/driver_state.h"
#include "hw/far_ptr.h"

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
void VidClearScreen(uint16_t byteCount, uint8_t colour);
void VidSelectBank(uint8_t bank);

// The bank-crossing rule: step a line offset by LINE_BYTES (or any step); a carry past
// 0xFFFF selects bank 1, a borrow below 0 selects bank 0.
uint16_t VidStepDown(uint16_t offset, uint16_t step, uint8_t& bank);
uint16_t VidStepUp(uint16_t offset, uint16_t step, uint8_t& bank);

struct CellPaintContext {
    uint8_t bank;
    uint16_t glyphHeight;
    FarPtr glyphArea;
    uint16_t glyphCount;  // glyphs the area holds: others read nothing outside it
    uint8_t lastColorIndex;
};

void VidBuildColorCache(const uint8_t* foregroundColors, const uint8_t* backgroundColors,
                        uint16_t colorsPerGroup, uint16_t groups);
void VidSelectCellColors(CellPaintContext& context, uint8_t index);
void VidDrawGlyph(CellPaintContext& context, uint16_t videoOffset, uint16_t glyph);
void VidPaintBlank(CellPaintContext& context, uint16_t videoOffset);
