// Positions, runs and rectangles beyond the cell store or the frame: clipped, so that nothing
// outside the CellBuffer or below scan line 1023 is written (the bench reports any access
// outside the cellBlock as a fault).
#include <gtest/gtest.h>

#include "frame/entries.h"
#include "tests/text/text_screen.h"

namespace test {
namespace {

TEST(Clipping, RectanglesStopAtColumn127) {
    TextScreen screen(14);
    screen.writeCharacters(1, 0, {'a', 'b', 'c'}, 4);
    DrvSetPosition(120, 0);
    DrvFillBlank(20, 1, 2);
    DrvErase(20, 1);
    DrvSetBackground(20, 1, 1);
    EXPECT_EQ(screen.cell(0, 127), 0x28);
    EXPECT_EQ(screen.cell(1, 0), 4);  // the next row's first cells are not the row's overflow
    EXPECT_EQ(screen.cell(1, 3), CELL_BLANK);
    EXPECT_TRUE(screen.matchesOracle(0, 110, 18, 2));
    EXPECT_TRUE(screen.matchesOracle(1, 0, 4, 1));
}

TEST(Clipping, TextPastTheRowEndPaintsNothingMoreButMovesThePosition) {
    TextScreen screen(14);
    screen.writeCharacters(2, 125, {'x', 'y', 'z'}, 1);
    DrvWriteText(4, screen.text({'1', '2', '3', '4'}), 6);
    EXPECT_EQ(drv.position.cellIndex, 2 * 128 + 132);
    EXPECT_EQ(screen.cell(3, 0), CELL_BLANK);
    EXPECT_EQ(screen.cell(3, 3), CELL_BLANK);
    DrvSetPosition(126, 2);
    DrvWriteField(1, screen.text({'w'}), 3, -1, 6);
    EXPECT_EQ(screen.cell(2, 126), CELL_BLANK | 3);  // 'x' blanked: the text lies before it
    EXPECT_EQ(screen.cell(3, 0), CELL_BLANK);
    EXPECT_TRUE(screen.matchesOracle(2, 120, 8, 2));
}

TEST(Clipping, RowsBelowTheStoreOrTheFrameAreLeftAlone) {
    TextScreen screen(19);  // 53 rows fit the frame's 1024 lines
    const std::vector<uint8_t> store = screen.bench.read(drv.cellBlock, CELL_AREA_BYTES);
    DrvSetPosition(0, 53);
    DrvFillBlank(128, 10, 1);
    DrvSetPosition(0, 127);
    DrvFillBlank(128, 1, 1);
    DrvErase(128, 1);
    DrvSetBackground(128, 1, 2);
    DrvWriteText(2, screen.text({'a', 'b'}), 3);
    DrvWriteField(2, screen.text({'a', 'b'}), 3, 0, 5);
    DrvCursorOn();
    EXPECT_EQ(drv.cursor.cursorShown, 0);  // no cell to carry the cursor
    EXPECT_EQ(screen.bench.read(drv.cellBlock, CELL_AREA_BYTES), store);
    EXPECT_EQ(screen.bench.vga().counters.bankFaults, 0u);
}

// A 25-row screen of 350 lines: rows 25 to 72 would still fit the 1024-line frame, and the
// colour cache lies on its last three lines. Every operation stops at the mode's last line.
TEST(Clipping, NothingReachesTheLinesBelowTheMode) {
    struct Case {
        const char* what;
        void (*operation)(TextScreen& screen);
    };
    const Case cases[] = {
        {"FillBlank of 127 rows", [](TextScreen&) { DrvFillBlank(128, 127, 1); }},
        {"Erase of 127 rows",
         [](TextScreen&) {
             DrvInvalidateBlanks();
             DrvErase(128, 127);
         }},
        {"SetBackground of 127 rows", [](TextScreen&) { DrvSetBackground(128, 127, 2); }},
        {"MoveBlock onto rows 20 on", [](TextScreen&) { DrvMoveBlock(128, 30, 0, 20); }},
        {"text on row 25",
         [](TextScreen& screen) {
             DrvSetPosition(0, 25);
             DrvWriteText(2, screen.text({'a', 'b'}), 3);
             DrvWriteField(2, screen.text({'a', 'b'}), 3, 1, 9);
             DrvCursorOn();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen screen(14, TEXT_MODE_350_LINES);
        ASSERT_EQ(screen.screenRows, 25);
        const std::vector<uint32_t> below = screen.snapshotLines(350, 1024 - 350);
        DrvSetPosition(0, 0);
        c.operation(screen);
        EXPECT_TRUE(screen.snapshotLines(350, 1024 - 350) == below);
        EXPECT_EQ(drv.cursor.cursorShown, 0);
        // The cache still gives every colour: text written afterwards shows in its own.
        DrvCursorOff();
        for (uint16_t colour = 0; colour < 8; ++colour)
            screen.writeCharacters(uint16_t(colour * 3), 10, {'x', 'y'}, colour);
        EXPECT_TRUE(screen.matchesOracle(0, 10, 2, 22));
    }
}

TEST(Clipping, FillOfTheLastRowsStopsAtLine1023) {
    TextScreen screen(19);
    DrvSetPosition(0, 50);
    const Traffic traffic = screen.measure([] { DrvFillBlank(4, 20, 3); });
    EXPECT_EQ(traffic.videoWrites, 3u * 19 * 4);  // rows 50-52 only
    EXPECT_EQ(screen.cell(53, 0), 0);
    EXPECT_EQ(screen.bench.vga().counters.bankFaults, 0u);
}

TEST(Clipping, MoveToADestinationOffTheScreen) {
    TextScreen screen(14);
    screen.writeCharacters(0, 0, {'a', 'b', 'c', 'd'}, 2);
    const std::vector<uint8_t> before = screen.bench.read(drv.cellBlock, CELL_AREA_BYTES);
    DrvSetPosition(0, 0);
    DrvMoveBlock(4, 3, 126, 72);  // two columns and one row of it fit
    const std::vector<uint8_t> after = screen.bench.read(drv.cellBlock, CELL_AREA_BYTES);
    EXPECT_EQ(after[72 * 128 + 126], 2);
    EXPECT_EQ(after[72 * 128 + 127], 2);
    for (size_t i = 0; i < CELL_AREA_BYTES; ++i) {
        if (i != 72 * 128 + 126 && i != 72 * 128 + 127) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    }
    DrvMoveBlock(4, 3, 0, 200);
    EXPECT_EQ(screen.bench.read(drv.cellBlock, CELL_AREA_BYTES), after);
    EXPECT_EQ(screen.bench.vga().counters.bankFaults, 0u);
}

}  // namespace
}  // namespace test
