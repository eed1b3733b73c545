// DrvWriteText: a run of encoded text from the current cell on, one glyph cell per cell.
#include "frame/entries.h"
#include "text/cell_writer.h"
#include "text/text_reader.h"

namespace {

template <uint16_t FixedHeight>
void writeElements(CellWriter& writer, TextReader reader) {
    bool secondHalfPending = false;  // only the field writer reads it
    TextElement element{};
    while (readElement(reader, element, secondHalfPending)) {
        if (element.cells == 2) {
            writeGlyphCell<FixedHeight>(writer, GLYPH_SUBSTITUTE);
            writeGlyphCell<FixedHeight>(writer, GLYPH_SUBSTITUTE);
        } else if (element.cells == 1) {
            writeGlyphCell<FixedHeight>(writer, element.glyph);
        }
    }
}

}  // namespace

void DrvWriteText(uint16_t length, FarPtr text, uint16_t colour) {
    CellWriter writer = beginCellWriting(colour);
    const TextReader reader{text, length};
    // The glyph height is told apart once here rather than in every cell.
    cell_paint::withFixedGlyphHeight(
        writer.context, [&]<uint16_t Height>() { writeElements<Height>(writer, reader); });
    finishCellWriting(writer);
}
