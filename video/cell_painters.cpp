// Painting one text cell with one byte write per glyph row (the state VidSelectCellColors
// leaves turns each written byte into foreground and background pixels).
#include "hw/hw.h"
#include "text/text.h"
#include "video/video.h"

namespace {

// Where the painter is: the row's window offset and the bank that shows it. Far pointers
// are made afresh from offset and segment for every access rather than updated in place,
// which keeps them in registers.
struct RowTarget {
    uint16_t offset;
    uint16_t segment;
    uint8_t bank;
};

// Glyph rows are fetched two at a time, and the last of an odd count alone, so that no
// byte past the glyph is read.
struct GlyphRows {
    uint16_t offset;
    uint16_t segment;
    uint16_t nextPair() {
        const uint16_t bits = hw::peekw(FarPtr{offset, segment});
        offset = uint16_t(offset + 2);
        return bits;
    }
    uint8_t nextOne() {
        const uint8_t bits = hw::peekb(FarPtr{offset, segment});
        offset = uint16_t(offset + 1);
        return bits;
    }
};

struct BlankRows {
    uint16_t nextPair() { return 0; }
    uint8_t nextOne() { return 0; }
};

[[gnu::always_inline]] inline void paintRow(RowTarget& target, uint8_t bits) {
    hw::pokeb(FarPtr{target.offset, target.segment}, bits);
    target.offset = VidStepDown(target.offset, LINE_BYTES, target.bank);
}

// Count rows written out in place, each followed by its carry test: no loop counter.
template <uint16_t Count, typename Rows>
[[gnu::always_inline]] inline void paintRows(RowTarget& target, Rows& rows) {
    if constexpr (Count >= 2) {
        const uint16_t pair = rows.nextPair();  // the upper row in the low byte
        paintRow(target, uint8_t(pair));
        paintRow(target, uint8_t(pair >> 8));
        paintRows<Count - 2>(target, rows);
    } else if constexpr (Count == 1) {
        paintRow(target, rows.nextOne());
    }
}

template <typename Rows>
void paintCell(const CellPaintContext& context, uint16_t videoOffset, Rows rows) {
    RowTarget target{videoOffset, drv.videoSegment, context.bank};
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
    // Fonts of other heights (the open sequence admits 1 to 20) are painted by a loop.
    for (uint16_t pairs = uint16_t(height >> 1); pairs != 0; --pairs) paintRows<2>(target, rows);
    if (height & 1) paintRows<1>(target, rows);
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
    const FarPtr source = farAdd(context.glyphArea, start);
    paintCell(context, videoOffset, GlyphRows{source.offset, source.segment});
}

void VidPaintBlank(CellPaintContext& context, uint16_t videoOffset) {
    paintCell(context, videoOffset, BlankRows{});
}
