/*
 * Sets up the driver's global state for a blank text screen, then judges what the driver paints on
 * it. The constructor fills drv, the font and the colour cache in the order the later steps rely
 * on. A check then brings three things together: the cell bytes read back from the block, the
 * glyph per cell kept in shows_, and the pixels of the VGA model. A test has to keep shows_ in
 * step with the glyphs it paints, since the oracle takes them from there. As drv is global,
 * building a second screen replaces the state of the first.
 */
#include "tests/text/text_screen.h"

#include "frame/entries.h"
#include "hw/hw.h"
#include "video/video.h"

namespace test {

uint8_t glyphRow(uint16_t glyph, uint16_t line) {
    const uint32_t mixed = (uint32_t(glyph) * 0x9E3779B1u) ^ (uint32_t(line + 1) * 0x85EBCA77u);
    return uint8_t(mixed >> 13 ^ mixed >> 24);
}

namespace {

uint16_t modeLines(uint8_t biosMode) {
    switch (biosMode) {
        case TEXT_MODE_1023_LINES:
            return 1023;
        case TEXT_MODE_768_LINES:
            return 768;
        case TEXT_MODE_350_LINES:
            return 350;
        default:
            return 0;  // the frame's 1024 lines
    }
}

uint16_t rowsOnScreen(uint16_t glyphHeight, uint8_t biosMode) {
    const uint16_t lines = modeLines(biosMode);
    // Only whole rows count: 350 lines at height 14 give 25 rows, 1023 lines give 73 with one line
    // left over.
    const uint16_t screenRows = uint16_t((lines == 0 ? 1024 : lines) / glyphHeight);
    return screenRows < CELL_ROWS ? screenRows : CELL_ROWS;
}

void loadFont(Bench& bench, uint16_t glyphHeight, uint16_t glyphCount) {
    std::vector<uint8_t> glyphs(size_t(glyphHeight) * glyphCount);
    for (uint16_t glyph = 0; glyph < glyphCount; ++glyph) {
        for (uint16_t line = 0; line < glyphHeight; ++line) {
            glyphs[size_t(glyph) * glyphHeight + line] = glyphRow(glyph, line);
        }
    }
    bench.write(drv.font.glyphs, glyphs);
}

}  // namespace

TextScreen::TextScreen(uint16_t height, uint8_t biosMode, uint16_t glyphCount)
    : glyphHeight(height),
      screenRows(rowsOnScreen(height, biosMode)),
      shows_(CELL_BUFFER_BYTES, SHOWS_NOTHING) {
    drv = DriverState{};
    hw::biosSetMode(biosMode);
    drv.screenMode.lineCount = modeLines(biosMode);
    drv.videoSegment = VIDEO_SEGMENT;
    drv.font.glyphHeight = height;
    drv.font.glyphCount = glyphCount;
    // One block holds the cell area and, right behind it, height bytes for each glyph: 14 x 480 =
    // 6720 at the default count. loadFont writes through drv.font.glyphs, so both pointers must be
    // set before it runs.
    drv.cellBlock = bench.hostBlock(CELL_AREA_BYTES + uint32_t(height) * glyphCount);
    drv.font.glyphs = farAdd(drv.cellBlock, CELL_AREA_BYTES);
    drv.rowBytes = uint16_t(height * LINE_BYTES);
    loadFont(bench, height, glyphCount);
    VidBuildColorCache(TEXT_FOREGROUND, TEXT_BACKGROUND, 8, 4);
    DrvSetPosition(0, 0);
    DrvFillBlank(CELL_COLUMNS, screenRows, 0);
    // As the open sequence does: the fill may have run over the cache lines.
    VidBuildColorCache(TEXT_FOREGROUND, TEXT_BACKGROUND, 8, 4);
    DrvCursorShape(0, 1);
}

uint8_t TextScreen::cell(uint16_t row, uint16_t column) {
    return bench.read(farAdd(drv.cellBlock, index(row, column)), 1)[0];
}

void TextScreen::moveShows(uint16_t fromRow, uint16_t fromColumn, uint16_t width, uint16_t rows,
                           uint16_t toRow, uint16_t toColumn) {
    // Reading from a copy lets source and target overlap. In place, a move one column to the right
    // would smear the first cell's glyph over the whole width.
    const std::vector<int> before = shows_;
    for (uint16_t row = 0; row < rows; ++row) {
        for (uint16_t column = 0; column < width; ++column) {
            shows_[index(uint16_t(toRow + row), uint16_t(toColumn + column))] =
                before[index(uint16_t(fromRow + row), uint16_t(fromColumn + column))];
        }
    }
}

void TextScreen::writeCharacters(uint16_t row, uint16_t column,
                                 const std::vector<uint8_t>& characters, uint16_t colour) {
    DrvSetPosition(column, row);
    DrvWriteText(uint16_t(characters.size()), text(characters), colour);
    // One byte is booked as one cell, so codes of several bytes, or of no cell, would put shows_
    // out of step. The text must also fit the row, because index would carry on into the next one.
    for (size_t i = 0; i < characters.size(); ++i) {
        setCellShows(row, uint16_t(column + i), characters[i]);
    }
}

uint8_t TextScreen::expectedPixel(uint16_t row, uint16_t column, uint16_t line, uint16_t bit) {
    return expectedPixel(cell(row, column), cellShows(row, column), line, bit);
}

uint8_t TextScreen::expectedPixel(uint8_t byte, int glyph, uint16_t line, uint16_t bit) {
    const uint8_t foreground = TEXT_FOREGROUND[byte & 0x1F];
    const uint8_t background = TEXT_BACKGROUND[(byte >> 3) & 3];
    // SHOWS_NOTHING has to be ruled out before the cast, which would turn -1 into glyph 65535. Bit
    // 0 is the leftmost pixel, hence 7 - bit.
    const bool glyphPixel = !(byte & CELL_BLANK) && glyph != SHOWS_NOTHING &&
                            (glyphRow(uint16_t(glyph), line) >> (7 - bit) & 1);
    uint8_t colour = glyphPixel ? foreground : background;
    const CursorState& cursor = drv.cursor;
    const uint16_t firstCursorLine = uint16_t(cursor.cursorStart / LINE_BYTES);
    if ((byte & CELL_CURSOR) && cursor.cursorShown == CELL_CURSOR && line >= firstCursorLine &&
        line < firstCursorLine + cursor.cursorLines) {
        // The XOR swaps the two colours. Byte 0x4B has foreground 11 and background 2: 11 ^ 11 ^ 2
        // = 2, and 2 ^ 11 ^ 2 = 11. Where both are equal, the cursor leaves no trace.
        colour = uint8_t(colour ^ foreground ^ background);
    }
    return colour;
}

::testing::AssertionResult TextScreen::matchesOracle(uint16_t row, uint16_t column, uint16_t width,
                                                     uint16_t rows) {
    for (uint16_t r = row; r < row + rows; ++r) {
        for (uint16_t c = column; c < column + width; ++c) {
            const uint8_t byte = cell(r, c);
            for (uint16_t line = 0; line < glyphHeight; ++line) {
                for (uint16_t bit = 0; bit < 8; ++bit) {
                    const uint8_t expected = expectedPixel(byte, cellShows(r, c), line, bit);
                    const uint8_t actual = bench.vga().pixel(c * 8 + bit, r * glyphHeight + line);
                    if (expected != actual) {
                        return ::testing::AssertionFailure()
                               << "cell (row " << r << ", column " << c << ") byte 0x" << std::hex
                               << int(byte) << std::dec << " line " << line << " pixel " << bit
                               << ": expected colour " << int(expected) << ", screen shows "
                               << int(actual);
                    }
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<uint32_t> TextScreen::snapshotLines(uint16_t firstLine, uint16_t lineCount) {
    std::vector<uint32_t> planes;
    planes.reserve(size_t(lineCount) * LINE_BYTES);
    for (uint32_t offset = uint32_t(firstLine) * LINE_BYTES;
         offset < uint32_t(firstLine + lineCount) * LINE_BYTES; ++offset) {
        uint32_t packed = 0;
        for (int plane = 0; plane < 4; ++plane) {
            // Plane 0 goes into the low byte and plane 3 into the high one, so one entry stands
            // for eight pixels.
            packed |= uint32_t(bench.vga().planeByte(plane, offset)) << (8 * plane);
        }
        planes.push_back(packed);
    }
    return planes;
}

int TextScreen::cursorFlags() {
    // Reads the whole cell buffer, not just the rows on screen, so a flag left behind anywhere is
    // counted.
    const std::vector<uint8_t> cells = bench.read(drv.cellBlock, CELL_BUFFER_BYTES);
    int flags = 0;
    for (uint8_t byte : cells) flags += (byte & CELL_CURSOR) ? 1 : 0;
    return flags;
}

}  // namespace test
