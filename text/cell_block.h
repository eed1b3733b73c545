// The cellBlock: the CellBuffer, the spare bytes with the TempGlyphSlot, then the glyphs.
#pragma once
#include <cstdint>

#include "frame/driver_state.h"
#include "text/text.h"

constexpr uint16_t MAX_PAINTED_GLYPH_HEIGHT = 20;  // the spare bytes hold one such glyph

// The block size, computed in 16 bits as the host is asked for it.
inline uint32_t cellBlockBytes(const FontDescriptor& font) {
    return uint16_t(font.glyphHeight * font.glyphCount + CELL_AREA_BYTES);
}

// Whether the glyph bytes fit the 16-bit block and the painters can paint the height.
inline bool cellBlockFontFits(const FontDescriptor& font) {
    const uint32_t glyphBytes = uint32_t(font.glyphHeight) * font.glyphCount;
    return font.glyphHeight >= 1 && font.glyphHeight <= MAX_PAINTED_GLYPH_HEIGHT &&
           glyphBytes <= MAX_GLYPH_BYTES;
}
