// Painting one text cell with one byte write per glyph row (the state VidSelectCellColors
// leaves turns each written byte into foreground and background pixels).
#include "video/cell_paint.h"

void VidSelectBankOne() { VidSelectBank(1); }

void VidDrawGlyph(CellPaintContext& context, uint16_t videoOffset, uint16_t glyph) {
    hw::holdDestination(drv.videoSegment);
    cell_paint::drawGlyph(context, videoOffset, glyph);
}

void VidPaintBlank(CellPaintContext& context, uint16_t videoOffset) {
    hw::holdDestination(drv.videoSegment);
    cell_paint::paintCell(context, videoOffset, cell_paint::BlankRows{0});
}
