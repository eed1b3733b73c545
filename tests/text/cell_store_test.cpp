// The text position and the cell store: where a position lands on the screen, and what
// DrvInvalidateBlanks does to the cell bytes and to the operations that skip blank cells.
#include <gtest/gtest.h>

#include "frame/entries.h"
#include "tests/text/text_screen.h"

namespace test {
namespace {

struct PositionCase {
    const char* what;
    uint16_t glyphHeight;
    uint16_t column;
    uint16_t row;
    uint16_t cellIndex;
    uint8_t videoBank;
    uint16_t videoOffset;
};

const PositionCase POSITION_CASES[] = {
    {"height 14, (5, 3): row 3 is 3 x 1792 bytes down", 14, 5, 3, 389, 0, 5381},
    {"height 19, row 30 starts at frame address 0x11D00", 19, 7, 30, 30 * 128 + 7, 1, 0x1D07},
    {"height 8, row 64 starts exactly at bank 1", 8, 0, 64, 64 * 128, 1, 0},
    {"height 8, row 63 column 127 is the last cell of bank 0", 8, 127, 63, 63 * 128 + 127, 0,
     63 * 1024 + 127},
};

TEST(TextPosition, SetPositionPlacesTheCellInTheFrame) {
    for (const PositionCase& c : POSITION_CASES) {
        SCOPED_TRACE(c.what);
        TextScreen screen(c.glyphHeight);
        DrvSetPosition(c.column, c.row);
        const TextPosition& position = drv.position;
        EXPECT_EQ(position.cellIndex, c.cellIndex);
        EXPECT_EQ(position.anchorCell, c.cellIndex);
        EXPECT_EQ(position.textRow, c.row);
        EXPECT_EQ(position.videoBank, c.videoBank);
        EXPECT_EQ(position.videoOffset, c.videoOffset);
    }
}

TEST(TextPosition, WritersMoveTheCellButNotTheAnchor) {
    TextScreen screen(14);
    screen.writeCharacters(3, 5, {'a', 'b', 'c'}, 2);
    EXPECT_EQ(drv.position.cellIndex, 389 + 3);
    EXPECT_EQ(drv.position.videoOffset, 5381 + 3);
    EXPECT_EQ(drv.position.anchorCell, 389);
    EXPECT_EQ(drv.position.textRow, 3);
}

TEST(InvalidateBlanks, ClearsOnlyTheBlankFlagInEveryCell) {
    TextScreen screen(14);
    const std::vector<uint8_t> before = {0xFF, 0x20, 0xE5, 0x00, 0x7B, 0xBF};
    const FarPtr lastRow = farAdd(drv.cellBlock, 126 * 128);
    screen.bench.write(drv.cellBlock, before);
    screen.bench.write(lastRow, before);  // below the screen, still part of the store
    EXPECT_EQ(DrvInvalidateBlanks(), 2);
    const std::vector<uint8_t> expected = {0xDF, 0x00, 0xC5, 0x00, 0x5B, 0x9F};
    EXPECT_EQ(screen.bench.read(drv.cellBlock, 6), expected);
    EXPECT_EQ(screen.bench.read(lastRow, 6), expected);
    EXPECT_EQ(screen.cell(40, 64), 0x00);  // a blank cell of the initial fill
    // The spare bytes after the store are not cells.
    EXPECT_EQ(screen.bench.read(farAdd(drv.cellBlock, CELL_BUFFER_BYTES), 1)[0], 0);
}

TEST(InvalidateBlanks, MakesEraseRepaintEveryCellOnce) {
    TextScreen screen(14);
    // Host graphics drew over blank cells: the driver's blank marks no longer hold.
    for (uint16_t line = 0; line < 14; ++line)
        screen.bench.vga().setPlaneByte(2, line * 128u, 0xFF);
    DrvInvalidateBlanks();
    DrvSetPosition(0, 0);
    const Traffic first = screen.measure([] { DrvErase(10, 2); });
    EXPECT_EQ(first.videoWrites, 20u * 14);
    EXPECT_TRUE(screen.matchesOracle(0, 0, 10, 2));
    const Traffic second = screen.measure([] { DrvErase(10, 2); });
    EXPECT_EQ(second.videoWrites, 0u);
    EXPECT_EQ(second.videoReads, 0u);
}

// CELL_BLANK and CELL_CURSOR are the driver's own: a colour or group argument with those bits
// set merges every other bit into the byte, those two never. The cell starts as 'Q' in
// colour 2 on group 1 (byte 0x0A).
TEST(CellBytes, ColourAndGroupArgumentsNeverSetTheFlags) {
    struct Case {
        const char* what;
        void (*operation)(TextScreen& screen);
        uint8_t byte;
    };
    const Case cases[] = {
        {"WriteText colour 0x43: foreground 3",
         [](TextScreen& s) { DrvWriteText(1, s.text({'Q'}), 0x43); }, 0x0B},
        {"WriteText colour 0x7D: group bits and foreground",
         [](TextScreen& s) { DrvWriteText(1, s.text({'Q'}), 0x7D); }, 0x1D},
        {"WriteText colour 0xE5: bit 7 merges",
         [](TextScreen& s) { DrvWriteText(1, s.text({'Q'}), 0xE5); }, 0x8D},
        {"WriteField blanking in colour 0x46",
         [](TextScreen& s) { DrvWriteField(0, s.text({'Q'}), 0x46, 0, 1); }, 0x2E},
        {"FillBlank group 8", [](TextScreen&) { DrvFillBlank(1, 1, 8); }, 0x20},
        {"FillBlank group 0x13: bit 7 and group 3", [](TextScreen&) { DrvFillBlank(1, 1, 0x13); },
         0xB8},
        {"SetBackground group 4 keeps the glyph", [](TextScreen&) { DrvSetBackground(1, 1, 4); },
         0x02},
        {"SetBackground group 9: group 1", [](TextScreen&) { DrvSetBackground(1, 1, 9); }, 0x0A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen screen(14);
        DrvSetPosition(4, 4);
        DrvFillBlank(1, 1, 1);
        screen.writeCharacters(4, 4, {'Q'}, 2);
        DrvSetPosition(4, 4);
        c.operation(screen);
        EXPECT_EQ(screen.cell(4, 4), c.byte);
        EXPECT_EQ(screen.cursorFlags(), 0);
        if (c.byte & 0x80) continue;  // a colour index past the cache: no oracle for it
        if (c.byte & CELL_BLANK) screen.setCellShows(4, 4, SHOWS_NOTHING);
        EXPECT_TRUE(screen.matchesOracle(0, 0, 6, 5));
        // Erase finds a glyph cell to clear, and passes over a blank one.
        DrvSetPosition(4, 4);
        const Traffic erase = screen.measure([] { DrvErase(1, 1); });
        EXPECT_EQ(erase.videoWrites, (c.byte & CELL_BLANK) ? 0u : 14u);
    }
}

// A flag the host's memory held in a cell while the cursor is hidden is no cursor: writing
// over the cell paints the glyph and nothing else.
TEST(CellBytes, WritersRepaintTheCursorOnlyWhileItShows) {
    TextScreen screen(14);
    DrvSetPosition(0, 0);
    DrvCursorOn();
    DrvCursorOff();  // the cursor's place is cell (0, 0)
    screen.bench.write(farAdd(drv.cellBlock, 3 * 128 + 6), {CELL_BLANK | CELL_CURSOR});
    DrvSetPosition(6, 3);
    const Traffic traffic = screen.measure([&] { DrvWriteText(1, screen.text({'k'}), 4); });
    EXPECT_EQ(traffic.videoReads, 3u);  // the colours of the cell, no cursor
    EXPECT_EQ(traffic.videoWrites, 14u);
    screen.setCellShows(3, 6, 'k');
    EXPECT_TRUE(screen.matchesOracle(0, 0, 8, 4));
}

}  // namespace
}  // namespace test
