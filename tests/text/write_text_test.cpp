// DrvWriteText: glyphs of encoded text in the cell's colours, the position moved on, colours
// selected once per change, the cursor put back.
#include <gtest/gtest.h>

#include "frame/entries.h"
#include "tests/text/text_screen.h"

namespace test {
namespace {

struct TextCase {
    const char* what;
    std::vector<uint8_t> text;
    std::vector<int> glyphs;  // what the cells from the position on show
};

const TextCase TEXT_CASES[] = {
    {"characters, also above 0x7F", {0x41, 0x80, 0xFF}, {0x41, 0x80, 0xFF}},
    {"a zero-cell code takes no cell", {0x41, 0x00, 0x42}, {0x41, 0x42}},
    {"escape below 0x20 selects glyphs 0-0x1F", {0x01, 0x05, 0x43}, {0x05, 0x43}},
    {"escape from 0x20 selects glyphs 0x100 on", {0x01, 0x41, 0x01, 0xFF}, {0x121, 0x1DF}},
    {"a one-cell code shows the substitute", {0x05, 0x41, 0x42}, {0xB1, 0x42}},
    {"a two-cell code shows the substitute twice", {0x10, 0x11, 0x20}, {0xB1, 0xB1}},
    {"a three-byte code of one cell", {0x12, 0x12, 0x7F, 0x44}, {0xB1, 0x44}},
    {"a two-byte code of no cells", {0x41, 0x18, 0x41, 0x42}, {0x41, 0x42}},
    {"a code cut short by the length paints nothing of it", {0x41, 0x10}, {0x41}},
};

TEST(WriteText, ElementsPaintTheirCellsAndMoveThePosition) {
    for (const TextCase& c : TEXT_CASES) {
        SCOPED_TRACE(c.what);
        TextScreen screen(14);
        DrvSetPosition(10, 2);
        DrvWriteText(uint16_t(c.text.size()), screen.text(c.text), 5);
        for (size_t i = 0; i < c.glyphs.size(); ++i) {
            screen.setCellShows(2, uint16_t(10 + i), c.glyphs[i]);
            EXPECT_EQ(screen.cell(2, uint16_t(10 + i)), 5);
        }
        const uint16_t cells = uint16_t(c.glyphs.size());
        EXPECT_EQ(drv.position.cellIndex, 2 * 128 + 10 + cells);
        EXPECT_EQ(drv.position.videoOffset, 2 * 14 * 128 + 10 + cells);
        EXPECT_EQ(screen.cell(2, uint16_t(10 + cells)), CELL_BLANK);
        EXPECT_TRUE(screen.matchesOracle(2, 9, uint16_t(cells + 2), 1));
    }
}

// Characters of glyphs a small font lacks, among held ones and control codes, in each glyph
// height the writer tells apart: a lacking glyph shows the substitute, or nothing when the
// font lacks that too; the text runs on to the end of the row and no further.
TEST(WriteText, FontsThatLackCharacters) {
    struct Case {
        const char* what;
        uint16_t glyphCount;
        int lacking;  // what a character the font lacks shows
    };
    const Case cases[] = {
        {"0xC0 glyphs: the substitute stands in", 0xC0, GLYPH_SUBSTITUTE},
        {"0x80 glyphs: no substitute either", 0x80, SHOWS_NOTHING},
        {"0x21 glyphs: only the space", 0x21, SHOWS_NOTHING},
    };
    const std::vector<uint8_t> text = {'A', 0xC5, 0x7F, 0x20, 0x01, 0x05, 0xE0, 'B', 'C', 0xFF};
    for (uint16_t height : {8, 14, 16, 19}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", height " << height);
            TextScreen screen(height, TEXT_MODE_1023_LINES, c.glyphCount);
            DrvSetPosition(120, 3);
            DrvWriteText(uint16_t(text.size()), screen.text(text), 6);
            uint16_t column = 120;
            for (size_t i = 0; i < text.size() && column < 128; ++i, ++column) {
                uint16_t glyph = text[i];
                if (glyph == 0x01) glyph = text[++i];  // escape: glyph 0x05
                screen.setCellShows(3, column, glyph < c.glyphCount ? int(glyph) : c.lacking);
                EXPECT_EQ(screen.cell(3, column), 6);
            }
            EXPECT_EQ(drv.position.cellIndex, 3 * 128 + 120 + 9);
            EXPECT_EQ(screen.cell(4, 0), CELL_BLANK);
            EXPECT_TRUE(screen.matchesOracle(3, 112, 16, 2));
        }
    }
}

TEST(WriteText, ColoursOverEveryGroupWithOneSelectionPerChange) {
    TextScreen screen(14);
    for (uint16_t group = 0; group < 4; ++group) {
        DrvSetPosition(uint16_t(group * 8), 6);
        DrvFillBlank(8, 1, group);
    }
    // One text over the four groups; the cell's group stays, the colour replaces the foreground.
    std::vector<uint8_t> characters(32);
    for (size_t i = 0; i < characters.size(); ++i) characters[i] = uint8_t('0' + i);
    for (uint16_t colour = 0; colour < 8; ++colour) {
        SCOPED_TRACE(testing::Message() << "colour " << colour);
        const Traffic traffic =
            screen.measure([&] { screen.writeCharacters(6, 0, characters, colour); });
        for (uint16_t column = 0; column < 32; ++column) {
            EXPECT_EQ(screen.cell(6, column), (column / 8) << 3 | colour);
        }
        EXPECT_TRUE(screen.matchesOracle(6, 0, 33, 1));
        // Four colour indices: three reads each to load them, none to paint.
        EXPECT_EQ(traffic.videoReads, 4u * 3);
        EXPECT_EQ(traffic.videoWrites, 32u * 14);
    }
}

TEST(WriteText, LengthZeroChangesNothing) {
    TextScreen screen(14);
    DrvSetPosition(3, 3);
    DrvCursorOn();
    const Traffic traffic = screen.measure([&] { DrvWriteText(0, screen.text({0x41}), 2); });
    EXPECT_EQ(traffic.videoWrites + traffic.videoReads, 0u);
    EXPECT_EQ(screen.cell(3, 3), CELL_BLANK | CELL_CURSOR);
    EXPECT_EQ(drv.position.cellIndex, 3 * 128 + 3);
}

TEST(WriteText, OverTheCursorCellTheCursorShowsInTheNewColours) {
    TextScreen screen(14);
    DrvSetPosition(0, 8);
    DrvFillBlank(6, 1, 1);
    DrvSetPosition(2, 8);
    DrvCursorOn();
    screen.writeCharacters(8, 1, {'a', 'b', 'c'}, 3);
    EXPECT_EQ(screen.cell(8, 2), 0x4B);  // CELL_CURSOR + group 1 + colour 3
    EXPECT_EQ(screen.cursorFlags(), 1);
    EXPECT_TRUE(screen.matchesOracle(8, 0, 5, 1));
    DrvCursorOff();
    EXPECT_TRUE(screen.matchesOracle(8, 0, 5, 1));
}

TEST(WriteText, RowAcrossTheBanks) {
    // Height 14, row 36 runs from line 504 in bank 0 to line 517 in bank 1.
    TextScreen screen(14);
    std::vector<uint8_t> characters(128);
    for (size_t i = 0; i < characters.size(); ++i) characters[i] = uint8_t(0x20 + i);
    screen.writeCharacters(36, 0, characters, 4);
    EXPECT_TRUE(screen.matchesOracle(35, 0, 128, 3));
    EXPECT_EQ(screen.bench.vga().counters.bankFaults, 0u);
}

}  // namespace
}  // namespace test
