// The text cursor: its shapes, showing and hiding it, and the inversion across the banks.
#include <gtest/gtest.h>

#include "frame/entries.h"
#include "tests/text/text_screen.h"

namespace test {
namespace {

// Drives the text cursor through the driver's calls and compares three views of it: the fields of
// drv.cursor, the cursor flag in the cell bytes, and the pixels against the screen's oracle. A
// test writes text, sets the position, shows the cursor, checks, then hides it and checks again,
// because removing the inversion must restore the picture exactly. The position has to be set
// before DrvCursorOn, which takes the current cell as the cursor's place. Shapes and operations
// come from tables, with a new TextScreen for each entry.
struct ShapeCase {
    uint16_t glyphHeight;
    uint16_t shape;
    uint16_t start;
    uint16_t lines;
};

// The start is a byte offset into the cell at 128 bytes a scan line, so a two-line underline
// starts at (height - 2) * 128: 12 * 128 = 1536 for height 14, 17 * 128 = 2176 for height 19.
// Shape 1 is the full block; 0, 2 and 7 are all expected to give the underline.
const ShapeCase SHAPE_CASES[] = {
    {8, 1, 0, 8},     {8, 0, 768, 2}, {14, 1, 0, 14},   {14, 0, 1536, 2},
    {14, 2, 1536, 2}, {19, 1, 0, 19}, {19, 7, 2176, 2},
};

TEST(CursorShape, BlockOrUnderlineByHeight) {
    for (const ShapeCase& c : SHAPE_CASES) {
        SCOPED_TRACE(testing::Message() << "height " << c.glyphHeight << " shape " << c.shape);
        TextScreen screen(c.glyphHeight);
        const Traffic traffic = screen.measure([&] { DrvCursorShape(c.shape, 0x1234); });
        EXPECT_EQ(drv.cursor.cursorShape, c.shape);
        EXPECT_EQ(drv.cursor.cursorShapeSpare, 0x1234);
        EXPECT_EQ(drv.cursor.cursorStart, c.start);
        EXPECT_EQ(drv.cursor.cursorLines, c.lines);
        EXPECT_EQ(traffic.videoWrites, 0u);  // a hidden cursor is not painted

        // Shown on a glyph cell and on a blank cell, the shape's lines are inverted.
        screen.writeCharacters(2, 10, {'Q'}, 5);
        // The driver takes column before row and TextScreen takes row before column, so (10, 2) is
        // the cell just written as (2, 10).
        DrvSetPosition(10, 2);
        DrvCursorOn();
        // The checked area is row 2, columns 9 to 11, one cell wider than the cursor on each side,
        // so an inversion spilling sideways fails too.
        EXPECT_TRUE(screen.matchesOracle(2, 9, 3, 1));
        DrvCursorOff();
        DrvSetPosition(12, 3);
        DrvCursorOn();
        EXPECT_TRUE(screen.matchesOracle(3, 11, 3, 1));
        DrvCursorOff();
        EXPECT_TRUE(screen.matchesOracle(2, 9, 4, 2));
    }
}

TEST(Cursor, OnOffKeepTheFlagOnItsCellAlone) {
    TextScreen screen(14);
    screen.writeCharacters(5, 20, {'x', 'y'}, 3);
    const std::vector<uint32_t> plain = screen.snapshotLines(0, 14 * 10);
    DrvSetPosition(21, 5);
    DrvCursorOn();
    EXPECT_EQ(drv.cursor.cursorCell, 5 * 128 + 21);
    // The flag 0x40 is added beside foreground 3; the other bits of the cell byte must survive.
    EXPECT_EQ(screen.cell(5, 21), 0x40 | 3);
    EXPECT_EQ(screen.cursorFlags(), 1);
    EXPECT_TRUE(screen.matchesOracle(5, 19, 4, 1));
    const std::vector<uint32_t> shown = screen.snapshotLines(0, 14 * 10);
    EXPECT_NE(shown, plain);

    // A second DrvCursorOn elsewhere neither moves nor repaints it.
    DrvSetPosition(0, 0);
    const Traffic again = screen.measure([] { DrvCursorOn(); });
    EXPECT_EQ(again.videoWrites, 0u);
    EXPECT_EQ(drv.cursor.cursorCell, 5 * 128 + 21);
    EXPECT_EQ(screen.snapshotLines(0, 14 * 10), shown);

    DrvCursorOff();
    EXPECT_EQ(screen.cell(5, 21), 3);
    EXPECT_EQ(screen.cursorFlags(), 0);
    EXPECT_EQ(screen.snapshotLines(0, 14 * 10), plain);
    // Hiding a hidden cursor must not touch the adapter: a second inversion would paint a cursor
    // that no flag records.
    const Traffic off = screen.measure([] { DrvCursorOff(); });
    EXPECT_EQ(off.videoWrites + off.videoReads + off.portWrites, 0u);
}

TEST(Cursor, BlankCellShowsTheForegroundOfItsIndexOnTheCursorLines) {
    TextScreen screen(14);
    DrvSetPosition(0, 4);
    DrvFillBlank(4, 1, 1);  // colour index 8: background 2, foreground 15
    DrvSetPosition(2, 4);
    DrvCursorOn();
    for (uint16_t line = 0; line < 14; ++line) {
        const uint8_t expected = line >= 12 ? TEXT_FOREGROUND[8] : TEXT_BACKGROUND[1];
        EXPECT_EQ(screen.bench.vga().pixel(2 * 8 + 3, 4 * 14 + line), expected) << "line " << line;
    }
}

TEST(Cursor, CellAcrossTheBanksIsInvertedAndRemovedExactly) {
    // Height 14, row 36: the cell's top line is 504 in bank 0, lines 512 and on in bank 1.
    for (uint16_t shape : {uint16_t(0), uint16_t(1)}) {
        SCOPED_TRACE(testing::Message() << "shape " << shape);
        TextScreen screen(14);
        screen.writeCharacters(36, 127, {'M'}, 6);
        screen.writeCharacters(36, 40, {'N'}, 1);
        const std::vector<uint32_t> plain = screen.snapshotLines(36 * 14, 14);
        DrvCursorShape(shape, 0);
        for (uint16_t column : {uint16_t(40), uint16_t(127)}) {
            DrvSetPosition(column, 36);
            DrvCursorOn();
            EXPECT_EQ(drv.cursor.cursorBank, 0);
            // Column 127 ends the 128-cell row, so its area is cut to two cells, 126 and 127.
            EXPECT_TRUE(screen.matchesOracle(36, uint16_t(column - 1), column == 127 ? 2 : 3, 1));
            DrvCursorOff();
            EXPECT_EQ(screen.snapshotLines(36 * 14, 14), plain);
        }
        EXPECT_EQ(screen.bench.vga().counters.bankFaults, 0u);
    }
}

TEST(Cursor, ShapeChangedWhileShownLeavesOnlyTheNewShape) {
    TextScreen screen(19);
    screen.writeCharacters(1, 1, {'k'}, 4);
    DrvSetPosition(1, 1);
    DrvCursorOn();
    // The old lines must be inverted back before the new shape is painted, or lines common to both
    // would be inverted twice and look plain.
    DrvCursorShape(1, 0);
    EXPECT_TRUE(screen.matchesOracle(1, 0, 3, 1));
    DrvCursorOff();
    EXPECT_TRUE(screen.matchesOracle(1, 0, 3, 1));
}

// The operation is a plain function pointer, so the lambdas in the table capture nothing and reach
// the screen through their parameter.
struct Operation {
    const char* what;
    void (*run)(TextScreen& screen);
};

// Each covers the cursor cell (36, 5), whose block crosses from bank 0 into bank 1.
const Operation OPERATIONS[] = {
    {"write text",
     [](TextScreen& s) {
         s.writeCharacters(36, 4, {'p', 'q'}, 6);
     }},
    {"write field",
     [](TextScreen& s) {
         DrvSetPosition(3, 36);
         DrvWriteField(2, s.text({'r', 's'}), 2, 1, 4);
         // The text lands one cell right of the position, so 's' covers the cursor. The driver was
         // called directly, so the oracle has to be told what the cells now show.
         s.setCellShows(36, 4, 'r');
         s.setCellShows(36, 5, 's');
     }},
    {"fill",
     [](TextScreen&) {
         DrvSetPosition(4, 35);
         DrvFillBlank(3, 3, 3);
     }},
    {"erase",
     [](TextScreen&) {
         DrvSetPosition(0, 36);
         DrvErase(8, 1);
     }},
    {"set background",
     [](TextScreen&) {
         DrvSetPosition(5, 36);
         DrvSetBackground(1, 1, 2);
     }},
    {"move onto it",
     [](TextScreen& s) {
         DrvSetPosition(0, 10);
         DrvMoveBlock(8, 1, 0, 36);
         s.moveShows(10, 0, 8, 1, 36, 0);
     }},
    {"move from it",
     [](TextScreen& s) {
         DrvSetPosition(0, 36);
         // The source row holds the cursor's flag and inverted lines, and neither may arrive in
         // row 11.
         DrvMoveBlock(8, 1, 0, 11);
         s.moveShows(36, 0, 8, 1, 11, 0);
     }},
};

TEST(Cursor, StaysOnItsCellThroughEveryOperation) {
    for (const Operation& operation : OPERATIONS) {
        SCOPED_TRACE(operation.what);
        TextScreen screen(14);
        screen.writeCharacters(36, 0, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 3);
        screen.writeCharacters(10, 0, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, 5);
        DrvCursorShape(1, 0);
        DrvSetPosition(5, 36);
        DrvCursorOn();
        operation.run(screen);
        // A count of one catches both a lost flag and one copied to a second cell.
        EXPECT_EQ(screen.cursorFlags(), 1);
        EXPECT_EQ(screen.cell(36, 5) & CELL_CURSOR, CELL_CURSOR);
        EXPECT_EQ(drv.cursor.cursorCell, 36 * 128 + 5);
        EXPECT_TRUE(screen.matchesOracle(35, 0, 9, 3));
        EXPECT_TRUE(screen.matchesOracle(10, 0, 9, 2));
        DrvCursorOff();
        EXPECT_TRUE(screen.matchesOracle(35, 0, 9, 3));
        EXPECT_EQ(screen.bench.vga().counters.bankFaults, 0u);
    }
}

}  // namespace
}  // namespace test
