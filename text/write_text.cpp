// DrvWriteText: a run of encoded text from the current cell on, one glyph cell per cell.
#include "frame/entries.h"
#include "text/cell_writer.h"
#include "text/text_reader.h"

namespace {

// What a run of characters needs and a call fixes: the segment of the cellBlock (cells and
// glyphs alike), where glyph 0 lies, the bank register word of the text row, and how many
// characters from 0x20 on the font holds (0 when a run cannot be taken).
struct CharacterRun {
    uint16_t blockSegment;
    uint16_t glyphArea;
    uint16_t bankWord;
    uint16_t heldCharacters;
};

CharacterRun characterRunFor(const CellWriter& writer) {
    const CellPaintContext& context = writer.context;
    CharacterRun run{drv.cellBlock.segment, context.glyphArea.offset, VidBankWord(context.bank), 0};
    // Characters are glyphs 0x20-0xFF; one the font lacks is left to writeGlyphCell.
    const uint16_t glyphs = context.glyphCount < 0x100 ? context.glyphCount : 0x100;
    if (glyphs > 0x20 && context.glyphArea.segment == run.blockSegment)
        run.heldCharacters = uint16_t(glyphs - 0x20);
    return run;
}

// The common text, a run of characters, painted as writeGlyphCell paints each of them (the
// same cell bytes, the same reads, writes and bank selection on the adapter), with the cell,
// the colour test and the glyph address kept in locals and the position written back once.
// Stops before a control code or a glyph the font lacks, at the end of the text or of the
// row's cells.
template <uint16_t FixedHeight>
[[gnu::always_inline]] inline void writeCharacters(CellWriter& writer, TextReader& reader,
                                                   const CharacterRun& run) {
    const uint16_t cellsLeft =
        reader.remaining < writer.cellsInRow ? reader.remaining : writer.cellsInRow;
    if (cellsLeft == 0) return;
    const uint16_t height = cell_paint::glyphHeightOf<FixedHeight>(writer.context);
    const uint16_t firstCell = uint16_t(drv.cellBlock.offset + drv.position.cellIndex);
    const uint16_t endCell = uint16_t(firstCell + cellsLeft);
    const uint16_t textSegment = reader.text.segment;
    const uint16_t blockSegment = run.blockSegment;
    const uint16_t glyphArea = run.glyphArea;
    const uint16_t bankWord = run.bankWord;
    const uint16_t heldCharacters = run.heldCharacters;
    const uint8_t colour = writer.colour;
    uint16_t cell = firstCell;
    uint16_t textOffset = reader.text.offset;
    uint16_t videoOffset = drv.position.videoOffset;
    uint8_t touched = writer.touched;
    do {
        const uint8_t character = hw::peekb(FarPtr{textOffset, textSegment});
        // Below 0x20 the difference wraps past every count: a control code stops the run too.
        if (uint16_t(character - 0x20) >= heldCharacters) break;
        // The cells and the glyphs lie in one segment, held for both.
        hw::holdSource(blockSegment);
        const uint8_t before = hw::peekbHeld(cell, 0);
        touched = uint8_t(touched | before);
        const uint8_t byte = glyphCellByte(before, colour);
        hw::pokebHeldSource(cell, byte);
        const uint8_t colorIndex = uint8_t(byte & CELL_GLYPH_COLOR_INDEX);
        if (colorIndex != writer.context.lastColorIndex) {
            VidSelectCellColors(writer.context, colorIndex);  // records the index it loads
            hw::holdSource(drv.cellBlock.segment);            // blockSegment again, read afresh
        }
        const uint16_t glyph = uint16_t(glyphArea + uint16_t(character * height));
        cell_paint::paintCellInBank<FixedHeight>(writer.context, bankWord, videoOffset,
                                                 cell_paint::GlyphRows{glyph});
        textOffset = uint16_t(textOffset + 1);
        videoOffset = uint16_t(videoOffset + 1);
        cell = uint16_t(cell + 1);
    } while (cell != endCell);

    const uint16_t cells = uint16_t(cell - firstCell);
    reader.text.offset = textOffset;
    reader.remaining = uint16_t(reader.remaining - cells);
    writer.cellsInRow = uint16_t(writer.cellsInRow - cells);
    writer.touched = touched;
    drv.position.cellIndex = uint16_t(drv.position.cellIndex + cells);
    drv.position.videoOffset = videoOffset;
}

// Runs of characters in the loop of their height; every other element (a control code, a
// glyph the font lacks, a cell past the row) cell by cell, out of line.
template <uint16_t FixedHeight>
void writeElements(CellWriter& writer, TextReader reader, const CharacterRun& run) {
    bool secondHalfPending = false;  // only the field writer reads it
    TextElement element{};
    for (;;) {
        if constexpr (FixedHeight != cell_paint::ANY_GLYPH_HEIGHT)
            writeCharacters<FixedHeight>(writer, reader, run);
        if (!readElement(reader, element, secondHalfPending)) break;
        if (element.cells == 2) {
            writeGlyphCellApart(writer, GLYPH_SUBSTITUTE);
            writeGlyphCellApart(writer, GLYPH_SUBSTITUTE);
        } else if (element.cells == 1) {
            writeGlyphCellApart(writer, element.glyph);
        }
    }
}

}  // namespace

void DrvWriteText(uint16_t length, FarPtr text, uint16_t colour) {
    CellWriter writer = beginCellWriting(colour);
    const TextReader reader{text, length};
    const CharacterRun run = characterRunFor(writer);
    // The glyph height is told apart once here rather than in every cell.
    cell_paint::withFixedGlyphHeight(
        writer.context, [&]<uint16_t Height>() { writeElements<Height>(writer, reader, run); });
    finishCellWriting(writer);
}
