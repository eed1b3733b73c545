// DrvTextWidth and DrvTextFit: the cells a text takes, and how much of it fits a width.
#include "frame/entries.h"
#include "hw/hw.h"
#include "text/text.h"

namespace {

constexpr uint16_t CONTROL_BITS_LOW = 0x00E0;  // a byte below 0x20 has none of these set
constexpr uint16_t CONTROL_BITS_HIGH = 0xE000;

// The common text holds no control code, and then every byte is one cell. Two bytes per
// step; an odd last byte alone.
bool holdsControlCode(FarPtr text, uint16_t length) {
    const uint16_t pairs = uint16_t(length >> 1);
    for (uint16_t pair = 0; pair < pairs; ++pair) {
        const uint16_t bytes = hw::peekw(text);
        if (!(bytes & CONTROL_BITS_LOW) || !(bytes & CONTROL_BITS_HIGH)) return true;
        text = farAdd(text, 2);
    }
    return (length & 1) && !(hw::peekb(text) & CONTROL_BITS_LOW);
}

}  // namespace

uint16_t DrvTextWidth(uint16_t length, FarPtr text) {
    if (length == 0) return 0;
    if (!holdsControlCode(text, length)) return length;
    uint16_t cells = 0;
    uint16_t remaining = length;
    while (remaining != 0) cells = uint16_t(cells + TextSkipCode(text, remaining));
    return cells;
}

uint16_t DrvTextFit(uint16_t length, FarPtr text, uint16_t width, FarPtr fitBytes) {
    if (length == 0 || width == 0) {
        hw::pokew(fitBytes, 0);
        return 0;
    }
    if (!holdsControlCode(text, length)) {
        const uint16_t fitting = length < width ? length : width;
        hw::pokew(fitBytes, fitting);
        return fitting;
    }
    // An element of no cells is always taken; the part ends before the first element that
    // needs more cells than are left. A last code cut short by the length counts as such an
    // element (see TextSkipCode), so its bytes are part of what fits.
    uint16_t cells = 0;
    uint16_t remaining = length;
    while (remaining != 0) {
        FarPtr next = text;
        uint16_t after = remaining;
        const uint8_t elementCells = TextSkipCode(next, after);
        if (elementCells > uint16_t(width - cells)) break;
        cells = uint16_t(cells + elementCells);
        text = next;
        remaining = after;
    }
    hw::pokew(fitBytes, uint16_t(length - remaining));
    return cells;
}
