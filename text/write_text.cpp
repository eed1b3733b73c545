// DrvWriteText: a run of encoded text from the current cell on, one glyph cell per cell.
#include "frame/entries.h"
#include "text/cell_writer.h"
#include "text/text_reader.h"

void DrvWriteText(uint16_t length, FarPtr text, uint16_t colour) {
    CellWriter writer = beginCellWriting(colour);
    bool secondHalfPending = false;  // only the field writer reads it
    TextReader reader{text, length};
    TextElement element{};
    while (readElement(reader, element, secondHalfPending)) {
        if (element.cells == 2) {
            writeGlyphCell(writer, GLYPH_SUBSTITUTE);
            writeGlyphCell(writer, GLYPH_SUBSTITUTE);
        } else if (element.cells == 1) {
            writeGlyphCell(writer, element.glyph);
        }
    }
    finishCellWriting(writer);
}
