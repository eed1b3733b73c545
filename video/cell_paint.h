// The cell painters' bodies, inline: VidDrawGlyph and VidPaintBlank call them, and so do
// the text writers, whose per-cell loop then keeps its context in registers instead of
// passing it through a call for every cell.
#pragma once
#include <cstdint>

#include "hw/hw.h"
#include "text/text.h"
#include "video/video.h"

namespace cell_paint {

// A painter's glyph height: the context's at run time, or a constant that the caller fixed.
constexpr uint16_t ANY_GLYPH_HEIGHT = 0;
template <uint16_t FixedHeight>
[[gnu::always_inline]] inline uint16_t glyphHeightOf(const CellPaintContext& context) {
    if constexpr (FixedHeight == ANY_GLYPH_HEIGHT) {
        return context.glyphHeight;
    } else {
        return FixedHeight;
    }
}

// Where the painter is: the row's window offset and the bank that shows it. The video
// segment is held for the whole cell, so a row costs its load, its store and the step.
struct RowTarget {
    uint16_t offset;
    uint8_t bank;
};

// Glyph rows read through the held source segment, row k at a constant displacement k from
// the glyph's first byte; nothing past the glyph is read.
struct GlyphRows {
    uint16_t offset;
    template <uint16_t Row>
    uint8_t row() const {
        return hw::peekbHeld(offset, Row);
    }
    template <uint16_t Row>
    uint16_t pair() const {
        return hw::peekwHeld(offset, Row);
    }
};

struct BlankRows {
    uint16_t offset;
    template <uint16_t Row>
    uint8_t row() const {
        return 0;
    }
    template <uint16_t Row>
    uint16_t pair() const {
        return 0;
    }
};

// The step to the next row: the bank-crossing rule, with the rare write of bank 1 out of
// line (VidSelectBankOne keeps every register), so that the row loops hold no constants for it.
[[gnu::always_inline]] inline void stepRow(RowTarget& target) {
    if (hw::addCarries(target.offset, LINE_BYTES)) [[unlikely]] {
        target.bank = 1;
        VidSelectBankOne();
    }
}
[[gnu::always_inline]] inline void paintRow(RowTarget& target, uint8_t bits) {
    hw::pokebHeld(target.offset, bits);
    stepRow(target);
}
[[gnu::always_inline]] inline void paintRowHigh(RowTarget& target, uint16_t pair) {
    hw::pokebHeldHigh(target.offset, pair);
    stepRow(target);
}

// Rows First to First + Count - 1 written out in place, each followed by its carry test:
// no loop counter.
template <uint16_t First, uint16_t Count, typename Rows>
[[gnu::always_inline]] inline void paintRows(RowTarget& target, const Rows& rows) {
    if constexpr (Count >= 2) {  // two rows from one load, the upper in the low byte
        const uint16_t pair = rows.template pair<First>();
        paintRow(target, uint8_t(pair));
        paintRowHigh(target, pair);
        paintRows<First + 2, Count - 2>(target, rows);
    } else if constexpr (Count == 1) {
        paintRow(target, rows.template row<First>());
    }
}

// The glyph height is the context's, or FixedHeight when a caller that paints many cells
// has already told the heights apart once (its tests then fold away). The caller holds
// drv.videoSegment as the destination (hw::holdDestination): once per cell in VidDrawGlyph and
// VidPaintBlank, once per call in the text writers.
// The cell's bank is selected with bankWord, VidBankWord of the row's bank, which a caller
// that paints a row of cells forms once.
template <uint16_t FixedHeight = ANY_GLYPH_HEIGHT, typename Rows>
[[gnu::always_inline]] inline void paintCellInBank(const CellPaintContext& context,
                                                   uint16_t bankWord, uint16_t videoOffset,
                                                   Rows rows) {
    RowTarget target{videoOffset, context.bank};
    hw::outw(vga::EXT_INDEX, bankWord);
    const uint16_t height = glyphHeightOf<FixedHeight>(context);
    if (height == 8 || height == 14 || height == 19) {
        paintRows<0, 8>(target, rows);
        if (height == 8) return;
        paintRows<8, 6>(target, rows);
        if (height == 14) return;
        paintRows<14, 5>(target, rows);
        return;
    }
    // Fonts of other heights (the open sequence admits 1 to 20) are painted by a loop.
    for (uint16_t row = 0; row < height; ++row) {
        paintRows<0, 1>(target, rows);
        rows.offset = uint16_t(rows.offset + 1);
    }
}

template <uint16_t FixedHeight = ANY_GLYPH_HEIGHT, typename Rows>
[[gnu::always_inline]] inline void paintCell(const CellPaintContext& context, uint16_t videoOffset,
                                             Rows rows) {
    paintCellInBank<FixedHeight>(context, VidBankWord(context.bank), videoOffset, rows);
}

// A glyph number the font does not hold would read past the glyph area: it shows the
// substitute glyph, or nothing when the font lacks that too. 0xFFFF, the TempGlyphSlot,
// always stands.
inline bool heldGlyph(const CellPaintContext& context, uint16_t& glyph) {
    // The usual case first.
    if (glyph < context.glyphCount || glyph == TEMP_GLYPH_INDEX) return true;
    if (GLYPH_SUBSTITUTE >= context.glyphCount) return false;
    glyph = GLYPH_SUBSTITUTE;
    return true;
}

// VidDrawGlyph's body; the destination held as for paintCell.
template <uint16_t FixedHeight = ANY_GLYPH_HEIGHT>
[[gnu::always_inline]] inline void drawGlyph(CellPaintContext& context, uint16_t videoOffset,
                                             uint16_t glyph) {
    if (!heldGlyph(context, glyph)) [[unlikely]] {
        VidPaintBlank(context, videoOffset);
        return;
    }
    // Modulo 65536, so 0xFFFF lands glyph-height bytes before glyph 0.
    const uint16_t start = uint16_t(uint32_t(glyphHeightOf<FixedHeight>(context)) * glyph);
    const FarPtr source = farAdd(context.glyphArea, start);
    hw::holdSource(source.segment);
    paintCell<FixedHeight>(context, videoOffset, GlyphRows{source.offset});
}

// Calls paint.template operator()<Height>() with the context's glyph height as a constant
// when it is one of the unrolled heights, so that a loop over many cells tests it once.
template <typename Paint>
[[gnu::always_inline]] inline void withFixedGlyphHeight(const CellPaintContext& context,
                                                        Paint paint) {
    switch (context.glyphHeight) {
        case 8:
            paint.template operator()<8>();
            break;
        case 14:
            paint.template operator()<14>();
            break;
        case 19:
            paint.template operator()<19>();
            break;
        default:
            paint.template operator()<ANY_GLYPH_HEIGHT>();
            break;
    }
}

}  // namespace cell_paint
