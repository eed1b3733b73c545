// DrvSetBackground: new background groups for glyph, blank and cursor cells, read back from
// the screen and painted again showing what they showed.
#include <gtest/gtest.h>

#include "frame/entries.h"
#include "tests/text/text_screen.h"

namespace test {
namespace {

TEST(SetBackground, GlyphAndBlankCellsTakeTheNewGroup) {
    TextScreen screen(14);
    screen.writeCharacters(6, 10, {'g', 'h', 'i'}, 5);
    screen.bench.write(farAdd(drv.cellBlock, 6 * 128 + 14), {0x80 | 0x06});  // bit 7 passes on
    DrvSetPosition(9, 6);
    const Traffic traffic = screen.measure([] { DrvSetBackground(6, 1, 2); });
    EXPECT_EQ(screen.cell(6, 9), 0x30);
    EXPECT_EQ(screen.cell(6, 10), 0x15);
    EXPECT_EQ(screen.cell(6, 12), 0x15);
    EXPECT_EQ(screen.cell(6, 13), 0x30);
    EXPECT_EQ(screen.cell(6, 14), 0x96);
    EXPECT_TRUE(screen.matchesOracle(6, 8, 6, 1));
    // Each glyph cell reads the old foreground and its 14 lines back, then loads its colours;
    // a blank cell reads nothing but its colour selection.
    EXPECT_EQ(traffic.videoReads, 2u * 3 + 4 * (1 + 14 + 3));
}

TEST(SetBackground, CellWhoseColoursWereEqualBecomesSolidForeground) {
    TextScreen screen(14);
    DrvSetPosition(0, 2);
    DrvFillBlank(2, 1, 1);
    screen.writeCharacters(2, 0, {'s'}, EQUAL_COLOURS_INDEX & 7);  // index 13: one colour
    DrvSetPosition(0, 2);
    DrvSetBackground(1, 1, 3);
    EXPECT_EQ(screen.cell(2, 0), 0x1D);
    const uint8_t solid = TEXT_FOREGROUND[0x1D];
    for (uint16_t line = 0; line < 14; ++line) {
        for (uint16_t x = 0; x < 8; ++x) {
            ASSERT_EQ(screen.bench.vga().pixel(x, 2 * 14 + line), solid) << line << "," << x;
        }
    }
}

TEST(SetBackground, CursorCellKeepsTheCursorInTheNewColours) {
    for (int glyph : {int('u'), SHOWS_NOTHING}) {
        SCOPED_TRACE(glyph == SHOWS_NOTHING ? "blank cursor cell" : "glyph cursor cell");
        TextScreen screen(14);
        if (glyph != SHOWS_NOTHING) screen.writeCharacters(36, 3, {uint8_t(glyph)}, 1);
        DrvCursorShape(1, 0);  // a block over lines 504-517, across the banks
        DrvSetPosition(3, 36);
        DrvCursorOn();
        DrvSetPosition(2, 36);
        DrvSetBackground(3, 1, 1);
        EXPECT_EQ(screen.cell(36, 3) & 0x58, 0x48);
        EXPECT_TRUE(screen.matchesOracle(36, 1, 5, 1));
        DrvCursorOff();
        EXPECT_TRUE(screen.matchesOracle(36, 1, 5, 1));
    }
}

TEST(SetBackground, WidthZeroChangesNothing) {
    TextScreen screen(14);
    screen.writeCharacters(0, 0, {'a'}, 3);
    const std::vector<uint32_t> before = screen.snapshotLines(0, 14);
    DrvSetPosition(0, 0);
    const Traffic traffic = screen.measure([] { DrvSetBackground(0, 1, 2); });
    EXPECT_EQ(traffic.videoReads + traffic.videoWrites, 0u);
    EXPECT_EQ(screen.cell(0, 0), 3);
    EXPECT_EQ(screen.snapshotLines(0, 14), before);
}

}  // namespace
}  // namespace test
