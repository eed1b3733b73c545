// Painting one text cell with one byte write per glyph row (the state VidSelectCellColors
// leaves turns each written byte into foreground and background pixels).
#include "hw/hw.h"
#include "text/text.h"
#include "video/video.h"

namespace {

// Where the painter is: the window address of the row and the bank that shows it.
struct RowTarget {
    FarPtr address;
    uint8_t bank;
};

struct GlyphRows {
    FarPtr source;
    uint8_t next() {
        const uint8_t bits = hw::peekb(source);
        source.offset = uint16_t(source.offset + 1);
        return bits;
    }
};

struct BlankRows {
    uint8_t next() { return 0; }
};

template <typename Rows>
[[gnu::always_inline]] inline void paintRow(RowTarget& target, Rows& rows) {
    hw::pokeb(target.address, rows.next());
    target.address.offset = VidStepDown(target.address.offset, LINE_BYTES, target.bank);
}

// Count rows written out in place: with the carry test after each, no loop counter.
template <uint16_t Count, typename Rows>
[[gnu::always_inline]] inline void paintRows(RowTarget& target, Rows& rows) {
    paintRow(target, rows);
    if constexpr (Count > 1) paintRows<Count - 1>(target, rows);
}

template <typename Rows>
void paintCell(const CellPaintContext& context, uint16_t videoOffset, Rows rows) {
    RowTarget target{FarPtr{videoOffset, drv.videoSegment}, context.bank};
    VidSelectBank(target.bank);
    const uint16_t height = context.glyphHeight;
    if (height == 8 || height == 14 || height == 19) {
        paintRows<8>(target, rows);
        if (height == 8) return;
        paintRows<6>(target, rows);
        if (height == 14) return;
        paintRows<5>(target, rows);
        return;
    }
    // Fonts of other heights (the open sequence admits 1 to 20) are painted row by row.
    for (uint16_t row = 0; row < height; ++row) paintRow(target, rows);
}

// A glyph number the font does not hold would read past the glyph area: it shows the
// substitute glyph, or nothing when the font lacks that too. 0xFFFF, the TempGlyphSlot,
// always stands.
bool heldGlyph(const CellPaintContext& context, uint16_t& glyph) {
    if (glyph == TEMP_GLYPH_INDEX || glyph < context.glyphCount) return true;
    if (GLYPH_SUBSTITUTE >= context.glyphCount) return false;
    glyph = GLYPH_SUBSTITUTE;
    return true;
}

}  // namespace

void VidDrawGlyph(CellPaintContext& context, uint16_t videoOffset, uint16_t glyph) {
    if (!heldGlyph(context, glyph)) {
        paintCell(context, videoOffset, BlankRows{});
        return;
    }
    // Modulo 65536, so 0xFFFF lands glyph-height bytes before glyph 0.
    const uint16_t start = uint16_t(uint32_t(context.glyphHeight) * glyph);
    paintCell(context, videoOffset, GlyphRows{farAdd(context.glyphArea, start)});
}

void VidPaintBlank(CellPaintContext& context, uint16_t videoOffset) {
    paintCell(context, videoOffset, BlankRows{});
}
