// DrvMoveBlock: pixels and cell bytes of a rectangle copied as if the source were taken out
// first, across scan line 511/512 and between the banks, with the cursor kept on its cell.
#include <gtest/gtest.h>

#include "frame/entries.h"
#include "tests/text/text_screen.h"

namespace test {
namespace {

// Fills rows with glyphs of varying colours and groups, so that every moved cell differs.
void scatterText(TextScreen& screen, uint16_t firstRow, uint16_t rows) {
    for (uint16_t row = firstRow; row < firstRow + rows; ++row) {
        DrvSetPosition(0, row);
        // The whole row is blanked first to set its background group, which the characters written
        // afterwards keep.
        DrvFillBlank(128, 1, uint16_t(row % 4));
        std::vector<uint8_t> characters(128);
        for (uint16_t column = 0; column < 128; ++column) {
            // The codes stay within 0x21 to 0xFE, clear of the control codes and the space. The
            // step of 7 a row gives neighbouring rows different characters in the same column:
            // column 0 holds 0x21 in row 0 and 0x28 in row 1.
            characters[column] = uint8_t(0x21 + (row * 7 + column) % 0xDE);
        }
        screen.writeCharacters(row, 0, characters, uint16_t(row % 8));
    }
}

// Holds one 32-bit value for each of the 128 byte columns of a scan line, and one byte for each
// text cell. Two of these can be compared after a move without knowing how it was done.
struct Screen {
    std::vector<uint32_t> lines;
    std::vector<uint8_t> cells;
};

Screen capture(TextScreen& screen) {
    // The full screen is taken, not just the rectangle, so a stray write anywhere in the text rows
    // shows up.
    return Screen{screen.snapshotLines(0, uint16_t(screen.screenRows * screen.glyphHeight)),
                  screen.bench.read(drv.cellBlock, CELL_BUFFER_BYTES)};
}

// What the move must give: the source taken out whole and put down at the destination.
Screen expectedMove(const Screen& before, uint16_t glyphHeight, uint16_t fromColumn,
                    uint16_t fromRow, uint16_t width, uint16_t rows, uint16_t toColumn,
                    uint16_t toRow) {
    // Reads come from the untouched picture and writes go to the copy, so the order of the loops
    // does not matter even when source and destination overlap.
    Screen after = before;
    for (uint16_t row = 0; row < rows; ++row) {
        for (uint16_t column = 0; column < width; ++column) {
            after.cells[(toRow + row) * 128 + toColumn + column] =
                before.cells[(fromRow + row) * 128 + fromColumn + column];
        }
        for (uint16_t line = 0; line < glyphHeight; ++line) {
            for (uint16_t column = 0; column < width; ++column) {
                const uint32_t to = ((toRow + row) * glyphHeight + line) * 128u + toColumn + column;
                const uint32_t from =
                    ((fromRow + row) * glyphHeight + line) * 128u + fromColumn + column;
                after.lines[to] = before.lines[from];
            }
        }
    }
    return after;
}

// Coordinates are column before row, as the driver takes them.
struct MoveCase {
    const char* what;
    uint16_t glyphHeight;
    uint8_t biosMode;
    uint16_t fromColumn, fromRow, width, rows, toColumn, toRow;
};

const MoveCase MOVE_CASES[] = {
    {"80 x 24 one row down, overlapping: backward", 14, TEXT_MODE_1023_LINES, 0, 0, 80, 24, 0, 1},
    {"80 x 24 one row up, overlapping: forward", 14, TEXT_MODE_1023_LINES, 0, 1, 80, 24, 0, 0},
    {"sideways right within the same rows", 14, TEXT_MODE_1023_LINES, 3, 2, 40, 5, 9, 2},
    {"sideways left within the same rows", 14, TEXT_MODE_1023_LINES, 9, 2, 40, 5, 3, 2},
    {"onto itself", 14, TEXT_MODE_1023_LINES, 5, 5, 20, 5, 5, 5},
    {"height 8, 64 rows down one: last lines 511 and 519", 8, TEXT_MODE_1023_LINES, 0, 0, 128, 64,
     0, 1},
    {"height 8, 768 lines, 64 full rows up one across line 511", 8, TEXT_MODE_768_LINES, 0, 1, 128,
     64, 0, 0},
    {"height 8, 768 lines, down one across line 512", 8, TEXT_MODE_768_LINES, 0, 60, 128, 5, 0, 61},
    {"source in bank 0, destination in bank 1", 14, TEXT_MODE_1023_LINES, 10, 2, 30, 4, 50, 50},
    {"source in bank 1, destination in bank 0", 19, TEXT_MODE_1023_LINES, 50, 40, 30, 4, 10, 2},
    {"a block crossing the banks moved a few rows down", 14, TEXT_MODE_1023_LINES, 100, 34, 28, 5,
     99, 37},
};

TEST(MoveBlock, CopiesPixelsAndCellsAsIfTakenOutFirst) {
    for (const MoveCase& c : MOVE_CASES) {
        SCOPED_TRACE(c.what);
        TextScreen screen(c.glyphHeight, c.biosMode);
        // The lowest row a case touches is 65, when 5 rows from row 60 go to row 61, so 66 rows of
        // text are enough; taller glyphs leave fewer rows on the screen.
        const uint16_t rowsUsed = uint16_t(screen.screenRows < 66 ? screen.screenRows : 66);
        scatterText(screen, 0, rowsUsed);
        const Screen before = capture(screen);
        DrvSetPosition(c.fromColumn, c.fromRow);
        const Traffic traffic =
            screen.measure([&] { DrvMoveBlock(c.width, c.rows, c.toColumn, c.toRow); });
        const Screen expected = expectedMove(before, c.glyphHeight, c.fromColumn, c.fromRow,
                                             c.width, c.rows, c.toColumn, c.toRow);
        const Screen after = capture(screen);
        EXPECT_EQ(after.cells, expected.cells);
        // The sizes must agree before the loop indexes both vectors.
        ASSERT_EQ(after.lines.size(), expected.lines.size());
        for (size_t i = 0; i < after.lines.size(); ++i) {
            // Stopping at the first difference names one scan line and byte instead of printing
            // two full screens.
            ASSERT_EQ(after.lines[i], expected.lines[i])
                << "first difference at scan line " << i / 128 << ", byte " << i % 128;
        }
        // Each byte address is read once and written once, as a copy through the latches carries
        // all four planes together. For 80 by 24 cells at height 14 that is 26880 of each.
        const uint64_t bytes = uint64_t(c.width) * c.rows * c.glyphHeight;
        EXPECT_EQ(traffic.videoReads, bytes);
        EXPECT_EQ(traffic.videoWrites, bytes);
        EXPECT_EQ(screen.bench.vga().counters.bankFaults, 0u);
        // The current position must still be the source's corner after the move.
        EXPECT_EQ(drv.position.cellIndex, c.fromRow * 128 + c.fromColumn);
    }
}

TEST(MoveBlock, OneBankRegisterWritePerLine) {
    TextScreen screen(14);
    DrvSetPosition(0, 1);
    screen.bench.vga().setTrace(true);
    screen.bench.vga().clearTrace();
    DrvMoveBlock(80, 24, 0, 0);
    int bankWrites = 0;
    for (const sim::PortWrite& write : screen.bench.vga().trace()) {
        // The low byte of the word is the register index, so other registers behind the same port
        // are not counted.
        bankWrites += (write.port == 0x3DE && (write.value & 0xFF) == 0x11) ? 1 : 0;
    }
    // One write serves both banks of a line, giving 24 * 14 = 336; setting the read and write bank
    // separately would double it.
    EXPECT_EQ(bankWrites, 24 * 14);
}

TEST(MoveBlock, DestinationOverTheCursorKeepsItOnItsCell) {
    TextScreen screen(14);
    scatterText(screen, 0, 8);
    DrvSetPosition(30, 3);
    DrvCursorOn();
    DrvSetPosition(0, 4);
    DrvMoveBlock(64, 3, 0, 2);  // row 4 arrives at row 2, row 5 at row 3 under the cursor
    screen.moveShows(4, 0, 64, 3, 2, 0);
    EXPECT_EQ(screen.cursorFlags(), 1);
    EXPECT_EQ(screen.cell(3, 30) & CELL_CURSOR, CELL_CURSOR);
    // Rows 1 to 6 take in the destination, rows 2 to 4, the source, rows 4 to 6, and a margin
    // above and to the right.
    EXPECT_TRUE(screen.matchesOracle(1, 0, 66, 6));
    DrvCursorOff();
    EXPECT_TRUE(screen.matchesOracle(1, 0, 66, 6));
}

TEST(MoveBlock, WidthZeroCopiesNothingAndPutsTheCursorBack) {
    TextScreen screen(14);
    scatterText(screen, 0, 4);
    DrvSetPosition(3, 1);
    DrvCursorOn();
    // The picture is taken with the cursor shown, so equality afterwards requires both its flag
    // and its inverted lines to be back.
    const Screen before = capture(screen);
    DrvSetPosition(0, 0);
    DrvMoveBlock(0, 3, 10, 2);
    const Screen after = capture(screen);
    EXPECT_EQ(after.cells, before.cells);
    EXPECT_EQ(after.lines, before.lines);
}

}  // namespace
}  // namespace test
