// What the primitives do with calls that reach outside the screen: the renderer is meant to
// keep within it, but a stray call must not write past line 1023 (bank 2 does not exist) or
// wrap a span onto the next line, so such calls are cut at the screen's edge.
#include "graphics/graphics.h"

bool GfxClipExtent(uint16_t start, uint16_t& extent) {
    if (start >= SCREEN_PIXELS || int16_t(extent) <= 0) return false;
    const uint16_t room = uint16_t(SCREEN_PIXELS - start);
    if (extent > room) extent = room;
    return true;
}
