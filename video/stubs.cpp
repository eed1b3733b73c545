// Placeholders until the display hardware code lands.
#include "video/video.h"

// Nothing here reaches the adapter: the mode calls return fixed results, the painting, palette and
// bank calls do nothing, and only the two step functions compute a value.
const uint8_t BIOS_MODE_TABLE[12] = {0x0E, 0x0E, 0x0F, 0x10, 0x11, 0x12,
                                     0x52, 0x52, 0x55, 0x55, 0x57, 0x57};
// The descriptor is left unwritten, so its fields keep what the caller had in them.
uint16_t VidSaveMode(ModeDescriptor&) { return 0; }
// Every descriptor gets -1, raw BIOS modes included.
int16_t VidSetMode(const ModeDescriptor&) { return -1; }
void VidSetPalette(const PaletteRequest&) {}
void VidClearScreen(uint16_t, uint8_t) {}
void VidSelectBank(uint8_t) {}
// The sum wraps modulo 65536, so 0xFFC0 + 128 gives 0x0040, and the caller's bank stays unchanged
// even then.
uint16_t VidStepDown(uint16_t offset, uint16_t step, uint8_t&) { return uint16_t(offset + step); }
uint16_t VidStepUp(uint16_t offset, uint16_t step, uint8_t&) { return uint16_t(offset - step); }
void VidBuildColorCache(const uint8_t*, const uint8_t*, uint16_t, uint16_t) {}
void VidSelectCellColors(CellPaintContext&, uint8_t) {}
void VidDrawGlyph(CellPaintContext&, uint16_t, uint16_t) {}
void VidPaintBlank(CellPaintContext&, uint16_t) {}
