// DrvFillBlank and DrvErase: blank rectangles in their background, the cursor kept on its
// cell, and the traffic the design allows.
#include <gtest/gtest.h>

#include "frame/entries.h"
#include "tests/text/text_screen.h"

namespace test {
namespace {

TEST(FillBlank, RectangleOfOneGroupFromTheLatches) {
    TextScreen screen(14);
    screen.writeCharacters(2, 0, std::vector<uint8_t>(20, 'w'), 7);
    DrvSetPosition(3, 2);
    const Traffic traffic = screen.measure([] { DrvFillBlank(9, 2, 3); });
    for (uint16_t column = 0; column < 20; ++column) {
        const bool inside = column >= 3 && column < 12;
        EXPECT_EQ(screen.cell(2, column), inside ? 0x38 : 0x07) << column;
        EXPECT_EQ(screen.cell(3, column), inside ? 0x38 : 0x20) << column;
    }
    EXPECT_TRUE(screen.matchesOracle(1, 0, 20, 4));
    EXPECT_EQ(traffic.videoReads, 1u);  // the one latch load
    EXPECT_EQ(traffic.videoWrites, 9u * 2 * 14);
    EXPECT_EQ(drv.position.cellIndex, 2 * 128 + 3);
}

TEST(FillBlank, LinesPastLine511GoOnInBank1) {
    // Height 14: rows 35-37 are lines 490-531, across the banks.
    TextScreen screen(14);
    screen.writeCharacters(35, 120, std::vector<uint8_t>(8, 'q'), 1);
    screen.writeCharacters(36, 120, std::vector<uint8_t>(8, 'q'), 1);
    screen.writeCharacters(37, 120, std::vector<uint8_t>(8, 'q'), 1);
    DrvSetPosition(121, 35);
    DrvFillBlank(7, 3, 2);
    EXPECT_TRUE(screen.matchesOracle(34, 119, 9, 5));
    EXPECT_EQ(screen.bench.vga().counters.bankFaults, 0u);
}

TEST(FillBlank, OverTheCursorKeepsItInTheNewColours) {
    TextScreen screen(14);
    screen.writeCharacters(5, 5, {'c'}, 3);
    DrvSetPosition(5, 5);
    DrvCursorOn();
    DrvSetPosition(4, 5);
    DrvFillBlank(3, 1, 2);
    EXPECT_EQ(screen.cell(5, 5), 0x70);
    EXPECT_EQ(screen.cursorFlags(), 1);
    EXPECT_TRUE(screen.matchesOracle(5, 3, 5, 1));  // cursor lines in the colours of index 16
}

TEST(FillBlank, WidthZeroChangesNoCellAndNoPixel) {
    TextScreen screen(14);
    screen.writeCharacters(1, 1, {'a', 'b'}, 2);
    DrvSetPosition(2, 1);
    DrvCursorOn();
    const std::vector<uint32_t> before = screen.snapshotLines(0, 14 * 3);
    DrvSetPosition(1, 1);
    DrvFillBlank(0, 2, 3);
    EXPECT_EQ(screen.snapshotLines(0, 14 * 3), before);
    EXPECT_EQ(screen.cell(1, 1), 2);
    EXPECT_EQ(screen.cell(1, 2), 0x42);
}

TEST(Erase, NonBlankCellsBecomeBlankAndBlankOnesAreLeftAlone) {
    TextScreen screen(14);
    DrvSetPosition(0, 3);
    DrvFillBlank(16, 2, 1);
    screen.writeCharacters(3, 2, {'a', 'b', 'c', 'd'}, 5);
    screen.writeCharacters(4, 8, {'e'}, 6);
    // A blank cell with a foreground stays as it is, foreground included.
    screen.bench.write(farAdd(drv.cellBlock, 3 * 128 + 12), {0x2C});
    DrvSetPosition(1, 3);
    const Traffic traffic = screen.measure([] { DrvErase(14, 2); });
    EXPECT_EQ(screen.cell(3, 2), 0x28);
    EXPECT_EQ(screen.cell(3, 5), 0x28);
    EXPECT_EQ(screen.cell(4, 8), 0x28);
    EXPECT_EQ(screen.cell(3, 12), 0x2C);
    EXPECT_EQ(screen.cell(3, 1), 0x28);
    EXPECT_TRUE(screen.matchesOracle(2, 0, 17, 4));
    EXPECT_EQ(traffic.videoWrites, 5u * 14);  // the five glyph cells, nothing for blank ones
    EXPECT_EQ(traffic.videoReads, 3u);        // one colour index

    const Traffic again = screen.measure([] { DrvErase(14, 2); });
    EXPECT_EQ(again.videoWrites + again.videoReads, 0u);
}

TEST(Erase, OverTheCursorLeavesItOnTheBlankCell) {
    TextScreen screen(19);
    DrvSetPosition(0, 27);  // lines 513-531: bank 1
    DrvFillBlank(4, 1, 2);
    screen.writeCharacters(27, 0, {'a', 'b', 'c'}, 4);
    DrvSetPosition(1, 27);
    DrvCursorOn();
    DrvSetPosition(0, 27);
    DrvErase(4, 1);
    EXPECT_EQ(screen.cell(27, 1), 0x70);             // blank, foreground 0, group kept, cursor
    EXPECT_TRUE(screen.matchesOracle(27, 0, 4, 1));  // cursor lines in index 16's colours
    DrvCursorOff();
    EXPECT_TRUE(screen.matchesOracle(27, 0, 4, 1));
}

}  // namespace
}  // namespace test
