// The ColorCache in off-screen video memory, and loading one cell's colours from it.
#include "hw/hw.h"
#include "hw/vga_regs.h"
#include "video/video.h"

namespace {

// The cache holds 32 entries: four groups, eight apart whatever the count per group.
constexpr uint16_t CACHE_GROUPS = 4;
constexpr uint16_t CACHE_GROUP_STRIDE = 8;

inline FarPtr cacheAddress(uint16_t region, uint8_t index) {
    return FarPtr{uint16_t(region + index), drv.videoSegment};
}

}  // namespace

void VidBuildColorCache(const uint8_t* foregroundColors, const uint8_t* backgroundColors,
                        uint16_t colorsPerGroup, uint16_t groups) {
    vga::writeSequencer(vga::SEQ_MAP_MASK, vga::MAP_MASK_ALL);
    vga::writeGraphics(vga::GC_ENABLE_SET_RESET, 0);
    vga::writeGraphics(vga::GC_DATA_ROTATE, vga::ROTATE_REPLACE);
    vga::writeGraphics(vga::GC_READ_MAP_SELECT, 0);
    vga::writeGraphics(vga::GC_BIT_MASK, 0xFF);
    VidSelectBank(1);

    // Larger counts would write past the cache and read past the colour tables.
    if (colorsPerGroup > CACHE_GROUP_STRIDE) colorsPerGroup = CACHE_GROUP_STRIDE;
    if (groups > CACHE_GROUPS) groups = CACHE_GROUPS;
    for (uint16_t group = 0; group < groups; ++group) {
        const uint8_t background = backgroundColors[group];
        for (uint16_t column = 0; column < colorsPerGroup; ++column) {
            const uint8_t index = uint8_t(group * CACHE_GROUP_STRIDE + column);
            // Write mode 0 with Enable Set/Reset 0: the byte lands unchanged in all planes,
            // so a read in read mode 0 gives the colour number back whatever the plane.
            vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_0);
            hw::pokeb(cacheAddress(CACHE_FOREGROUND, index), foregroundColors[index]);
            hw::pokeb(cacheAddress(CACHE_BACKGROUND, index), background);
            // Write mode 2: eight pixels of the background, for the latches to load.
            vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_2);
            hw::pokeb(cacheAddress(CACHE_PATTERN, index), background);
        }
    }
}

void VidSelectCellColors(CellPaintContext& context, uint8_t index) {
    VidSelectBank(1);
    context.lastColorIndex = index;
    const uint8_t foreground = hw::peekb(cacheAddress(CACHE_FOREGROUND, index));
    const uint8_t background = hw::peekb(cacheAddress(CACHE_BACKGROUND, index));
    // Planes where the two colours agree take Set/Reset's 0, XORed with the background in
    // the latches; the others take the glyph byte, XORed into foreground or background.
    vga::writeGraphics(vga::GC_ENABLE_SET_RESET, uint8_t(~(background ^ foreground)));
    hw::peekb(cacheAddress(CACHE_PATTERN, index));  // latches := eight background pixels
}
