// DrvWriteField: encoded text in a field of a fixed number of cells, opened by blank cells
// or entered part-way through the text, cut at the field's edge, blanked after the text.
#include "frame/entries.h"
#include "text/cell_writer.h"
#include "text/text_reader.h"

namespace {

struct Field {
    CellWriter writer;
    TextReader reader;
    uint16_t cellsLeft;
    bool secondHalfPending;
};

// A two-cell code cut by the field's edge shows GLYPH_SUBSTITUTE in the cell it has there.
void writeSubstitute(Field& field) {
    writeGlyphCell(field.writer, GLYPH_SUBSTITUTE);
    field.cellsLeft = uint16_t(field.cellsLeft - 1);
}

// Steps over the skip cells of text that lie before the field. A two-cell code with only
// its first cell before the field shows its second cell as the field's first.
void skipLeadingText(Field& field, uint16_t skip) {
    if (field.reader.remaining == 0 || skip >= field.reader.remaining) {
        field.reader.remaining = 0;  // the text lies wholly before the field
        return;
    }
    uint8_t cells = 0;
    while (skip > 0 && skipElement(field.reader, cells)) {
        if (cells <= skip) {
            skip = uint16_t(skip - cells);
            continue;
        }
        if (field.cellsLeft > 0) writeSubstitute(field);
        skip = 0;
    }
}

void writeFieldText(Field& field) {
    TextElement element{};
    while (field.cellsLeft > 0 && readElement(field.reader, element, field.secondHalfPending)) {
        if (element.cells == 1) {
            writeGlyphCell(field.writer, element.glyph);
            field.cellsLeft = uint16_t(field.cellsLeft - 1);
        } else if (element.cells == 2) {
            writeSubstitute(field);
            if (field.secondHalfPending) {
                field.secondHalfPending = false;
                if (field.cellsLeft > 0) writeSubstitute(field);
            }
        }
    }
}

}  // namespace

void DrvWriteField(uint16_t length, FarPtr text, uint16_t colour, int16_t lead, uint16_t width) {
    Field field{beginCellWriting(colour), TextReader{text, length}, width, false};
    if (lead > 0) {
        // The field expects lead <= width; a larger lead is taken as the width.
        const uint16_t blanks = uint16_t(lead) < width ? uint16_t(lead) : width;
        field.cellsLeft = uint16_t(width - blanks);
        writeBlankFieldCells(field.writer, blanks);
    } else if (lead < 0) {
        skipLeadingText(field, uint16_t(0 - uint16_t(lead)));
    }
    writeFieldText(field);
    writeBlankFieldCells(field.writer, field.cellsLeft);
    finishCellWriting(field.writer);
}
