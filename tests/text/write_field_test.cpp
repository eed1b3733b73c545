// DrvWriteField: a field of fixed width with a lead, cut at its edge, blanked after the text.
#include <gtest/gtest.h>

#include "frame/entries.h"
#include "tests/text/text_screen.h"

namespace test {
namespace {

constexpr int BLANK = SHOWS_NOTHING;
constexpr uint16_t FIELD_ROW = 4;
constexpr uint16_t FIELD_COLUMN = 20;
constexpr uint16_t FIELD_COLOUR = 2;
constexpr uint16_t PREFILLED = 5;  // the field's first cells show 'z' before the write

// shows needs exactly width entries: expectedByte takes its size as the right edge of the field,
// and paintedCells counts only within it.
struct FieldCase {
    const char* what;
    uint16_t width;
    int16_t lead;
    std::vector<uint8_t> text;
    bool prefilled;
    std::vector<int> shows;  // the field's cells afterwards, glyph or BLANK
};

// A positive lead opens the field with blanks, a negative one drops that many cells of text, not
// bytes. With lead -1, the three bytes 0x10 0x11 0x20 lose one of their two cells and the other
// still shows 0xB1. Fields narrower than PREFILLED also check that the 'z' cells beyond the edge
// survive.
const FieldCase FIELD_CASES[] = {
    {"lead 0: text, then blanks",
     10,
     0,
     {'A', 'B'},
     true,
     {'A', 'B', BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, BLANK}},
    {"lead 3: three blanks open the field",
     10,
     3,
     {'A', 'B'},
     true,
     {BLANK, BLANK, BLANK, 'A', 'B', BLANK, BLANK, BLANK, BLANK, BLANK}},
    {"lead -2: two cells of text lie before the field",
     5,
     -2,
     {'A', 'B', 'C', 'D', 'E', 'F', 'G'},
     true,
     {'C', 'D', 'E', 'F', 'G'}},
    {"lead -1 over a two-cell code: its second cell opens the field",
     4,
     -1,
     {0x10, 0x11, 0x20, 'A', 'B'},
     true,
     {0xB1, 'A', 'B', BLANK}},
    {"lead -5 past a three-byte text: all blank",
     4,
     -5,
     {'A', 'B', 'C'},
     true,
     {BLANK, BLANK, BLANK, BLANK}},
    {"lead -2 steps over zero-cell codes without counting them",
     3,
     -2,
     {'A', 0x00, 'B', 0x18, 0x41, 'C'},
     true,
     {'C', BLANK, BLANK}},
    {"a two-cell code cut by the right edge",
     3,
     0,
     {'A', 'B', 0x10, 0x11, 0x20},
     true,
     {'A', 'B', 0xB1}},
    {"the edge cuts the text; the rest is not read", 2, 0, {'A', 'B', 'C', 'D'}, true, {'A', 'B'}},
    {"a two-cell code fills two cells",
     4,
     0,
     {0x10, 0x11, 0x20, 'X'},
     true,
     {0xB1, 0xB1, 'X', BLANK}},
    {"length 0: the whole field is blanked",
     6,
     0,
     {},
     true,
     {BLANK, BLANK, BLANK, BLANK, BLANK, BLANK}},
    {"width 0, lead 0: nothing", 0, 0, {'A'}, true, {}},
    {"a lead above the width is taken as the width",
     4,
     9,
     {'A'},
     true,
     {BLANK, BLANK, BLANK, BLANK}},
    {"over cells already blank, length 0: nothing changes",
     8,
     0,
     {},
     false,
     {BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, BLANK}},
    {"a code cut short at the end paints nothing of it",
     3,
     0,
     {'A', 0x01},
     true,
     {'A', BLANK, BLANK}},
};

// Gives the cell byte after the write, also for cells right of the field. For the width 2 case,
// cells 0 and 1 hold colour 2, cells 2 to 4 keep the 7 of the prefill, and the rest stay
// CELL_BLANK.
uint8_t expectedByte(const FieldCase& c, uint16_t cell) {
    const bool wasPrefilled = c.prefilled && cell < PREFILLED;
    if (cell >= c.shows.size()) return wasPrefilled ? 7 : CELL_BLANK;
    if (c.shows[cell] != BLANK) return FIELD_COLOUR;
    return wasPrefilled ? CELL_BLANK | FIELD_COLOUR : CELL_BLANK;  // a blank cell is passed over
}

// A blank costs a paint only where a 'z' stood before. "lead 0: text, then blanks" paints two
// letters and wipes three old cells, so 5 cells.
uint64_t paintedCells(const FieldCase& c) {
    uint64_t painted = 0;
    for (size_t cell = 0; cell < c.shows.size(); ++cell) {
        painted += (c.shows[cell] != BLANK || (c.prefilled && cell < PREFILLED)) ? 1 : 0;
    }
    return painted;
}

TEST(WriteField, LeadsEdgesAndBlanking) {
    for (const FieldCase& c : FIELD_CASES) {
        SCOPED_TRACE(c.what);
        TextScreen screen(14);
        if (c.prefilled) {
            screen.writeCharacters(FIELD_ROW, FIELD_COLUMN, std::vector<uint8_t>(PREFILLED, 'z'),
                                   7);
        }
        const std::vector<uint32_t> before = screen.snapshotLines(FIELD_ROW * 14, 14);
        DrvSetPosition(FIELD_COLUMN, FIELD_ROW);
        // The empty text still gets one byte to point at; the length passed below stays 0, so that
        // byte is not part of the text.
        const FarPtr text = screen.text(c.text.empty() ? std::vector<uint8_t>{0xEE} : c.text);
        const Traffic traffic = screen.measure(
            [&] { DrvWriteField(uint16_t(c.text.size()), text, FIELD_COLOUR, c.lead, c.width); });
        for (size_t cell = 0; cell < c.shows.size(); ++cell) {
            // Blanked cells may keep 'z' in the model, because the oracle ignores the glyph once
            // CELL_BLANK is set in the byte.
            if (c.shows[cell] != BLANK)
                screen.setCellShows(FIELD_ROW, uint16_t(FIELD_COLUMN + cell), c.shows[cell]);
        }
        // Twelve cells reach two past the widest field of 10, so a write over the edge shows up.
        for (uint16_t cell = 0; cell < 12; ++cell) {
            EXPECT_EQ(screen.cell(FIELD_ROW, uint16_t(FIELD_COLUMN + cell)), expectedByte(c, cell))
                << "field cell " << cell;
        }
        // The position moves by the width of the field, however short the text is, while the
        // anchor stays at its start. Width 10 takes cellIndex from 532 to 542.
        EXPECT_EQ(drv.position.cellIndex, FIELD_ROW * 128 + FIELD_COLUMN + c.width);
        EXPECT_EQ(drv.position.videoOffset, FIELD_ROW * 14 * 128 + FIELD_COLUMN + c.width);
        EXPECT_EQ(drv.position.anchorCell, FIELD_ROW * 128 + FIELD_COLUMN);
        EXPECT_TRUE(screen.matchesOracle(FIELD_ROW, uint16_t(FIELD_COLUMN - 1), 13, 1));
        // One write per scan line of a painted cell, so 5 cells make 70. A blank cell that is
        // passed over must add none.
        EXPECT_EQ(traffic.videoWrites, paintedCells(c) * 14);
        if (paintedCells(c) == 0) {
            EXPECT_EQ(screen.snapshotLines(FIELD_ROW * 14, 14), before);
        }
    }
}

TEST(WriteField, OverTheCursorPutsItBackUnlessTheCellWasPassedOver) {
    TextScreen screen(8);
    DrvSetPosition(3, 1);
    DrvCursorOn();
    // The cursor's blank cell is passed over: the inversion stays as it was, not doubled.
    DrvSetPosition(0, 1);
    DrvWriteField(0, screen.text({0}), 6, 0, 8);
    // 0x60 is CELL_BLANK with CELL_CURSOR. Colour 6 is missing from it, which proves the cell was
    // passed over.
    EXPECT_EQ(screen.cell(1, 3), 0x60);
    EXPECT_TRUE(screen.matchesOracle(1, 0, 8, 1));
    // Painted, it shows the cursor again in its new colours.
    DrvSetPosition(0, 1);
    DrvWriteField(5, screen.text({'a', 'b', 'c', 'd', 'e'}), 6, 0, 8);
    for (uint16_t column = 0; column < 5; ++column) screen.setCellShows(1, column, 'a' + column);
    // 0x46 is CELL_CURSOR with colour 6: the letter 'd' cleared the blank bit and the cursor flag
    // came back.
    EXPECT_EQ(screen.cell(1, 3), 0x46);
    EXPECT_TRUE(screen.matchesOracle(1, 0, 8, 1));
    DrvSetPosition(0, 1);
    DrvWriteField(0, screen.text({0}), 5, 0, 8);
    // This time the cell held a letter, so blanking paints it: CELL_CURSOR, CELL_BLANK and colour
    // 5 make 0x65.
    EXPECT_EQ(screen.cell(1, 3), 0x65);
    EXPECT_TRUE(screen.matchesOracle(1, 0, 8, 1));
    EXPECT_EQ(screen.cursorFlags(), 1);
}

}  // namespace
}  // namespace test
