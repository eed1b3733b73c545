// DrvSetBackground: a rectangle takes another background group and keeps what it shows.
#include "frame/entries.h"
#include "hw/vga_regs.h"
#include "text/rectangle_walk.h"

namespace {

// In read mode 1 a byte reads back 1 where the pixel has the compared colour: the old
// foreground gives the cell's shape, cursor inversion included, as a glyph.
void readShapeIntoTempSlot(const CellPaintContext& context, uint16_t videoOffset,
                           uint8_t oldIndex) {
    VidSelectBank(1);
    const uint8_t oldForeground = hw::peekb(videoAddress(uint16_t(CACHE_FOREGROUND + oldIndex)));
    uint8_t bank = context.bank;
    VidSelectBank(bank);
    vga::writeGraphics(vga::GC_COLOR_COMPARE, oldForeground);
    vga::writeGraphics(vga::GC_MODE, uint8_t(vga::MODE_READ_1 | vga::MODE_WRITE_0));
    const FarPtr slot = tempGlyphSlot();
    uint16_t offset = videoOffset;
    for (uint16_t line = 0; line < context.glyphHeight; ++line) {
        hw::pokeb(farAdd(slot, line), hw::peekb(videoAddress(offset)));
        offset = VidStepDown(offset, LINE_BYTES, bank);
    }
    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_0);
}

void recolourCell(CellPaintContext& context, uint16_t cell, uint16_t videoOffset, uint8_t group) {
    const uint8_t before = readCell(cell);
    const uint8_t byte = uint8_t((before & CELL_KEPT_BY_GROUP) | group);
    writeCell(cell, byte);
    if ((before & CELL_BLANK) && !(before & CELL_CURSOR)) {
        // A plain blank cell shows only its background: repainted without reading.
        selectColorsFor(context, uint8_t(byte & CELL_BLANK_COLOR_INDEX));
        VidPaintBlank(context, videoOffset);
        return;
    }
    readShapeIntoTempSlot(context, videoOffset, cellColorIndex(before));
    // The reads replaced the latches: the colours are loaded again whatever the last index.
    VidSelectCellColors(context, cellColorIndex(byte));
    VidDrawGlyph(context, videoOffset, TEMP_GLYPH_INDEX);
}

}  // namespace

void DrvSetBackground(uint16_t width, uint16_t rows, uint16_t group) {
    programCellPainting();
    vga::writeGraphics(vga::GC_COLOR_DONT_CARE, 0xFF);
    VidSelectBank(drv.position.videoBank);
    const uint8_t groupBits = uint8_t(uint8_t(group << 3) & ~CELL_FLAGS);
    if (width == 0) return;
    CellPaintContext context = textPaintContext();
    walkRectangle(context, width, rows,
                  [groupBits](CellPaintContext& each, uint16_t cell, uint16_t offset) {
                      recolourCell(each, cell, offset, groupBits);
                  });
    // No cursor step: inverted lines were read back as they show and come back inverted.
}
