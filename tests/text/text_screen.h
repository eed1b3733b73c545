// A text screen on the bench without the open sequence: a mode set, a cellBlock with a
// synthetic font, the colour cache and a blank screen. Beside it, what each cell is meant to
// show, and an oracle that turns that and the cell bytes into the pixels to expect.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/driver_state.h"
#include "tests/support/bench.h"
#include "text/text.h"

namespace test {

constexpr uint8_t TEXT_MODE_1023_LINES = 0x57;
constexpr uint8_t TEXT_MODE_768_LINES = 0x55;
constexpr uint8_t TEXT_MODE_350_LINES = 0x10;
constexpr uint16_t TEXT_GLYPH_COUNT = 0x1E0;
constexpr int SHOWS_NOTHING = -1;

// Colour numbers by colour index (group x 8 + foreground) and by group. Index 13 has the
// foreground of its group's background, so its cells are one solid colour.
constexpr uint8_t TEXT_FOREGROUND[32] = {15, 14, 13, 12, 11, 10, 3, 0,  15, 12, 10, 11, 5, 2, 6, 7,
                                         14, 0,  9,  3,  13, 8,  1, 15, 7,  6,  5,  4,  3, 2, 1, 0};
constexpr uint8_t TEXT_BACKGROUND[4] = {1, 2, 4, 9};
constexpr uint8_t EQUAL_COLOURS_INDEX = 13;

// The synthetic font: every glyph row differs from its neighbours and from other glyphs'.
uint8_t glyphRow(uint16_t glyph, uint16_t line);

// Counts of the adapter traffic of one operation.
struct Traffic {
    uint64_t videoReads = 0;
    uint64_t videoWrites = 0;
    uint64_t portWrites = 0;
};

class TextScreen {
   public:
    explicit TextScreen(uint16_t glyphHeight, uint8_t biosMode = TEXT_MODE_1023_LINES,
                        uint16_t glyphCount = TEXT_GLYPH_COUNT);

    Bench bench;
    const uint16_t glyphHeight;
    const uint16_t screenRows;  // rows blanked at the start: as many as the store and mode hold

    uint8_t cell(uint16_t row, uint16_t column);
    void setCellShows(uint16_t row, uint16_t column, int glyph) {
        shows_[index(row, column)] = glyph;
    }
    int cellShows(uint16_t row, uint16_t column) const { return shows_[index(row, column)]; }
    // The model of what cells show follows a block move as the driver does it.
    void moveShows(uint16_t fromRow, uint16_t fromColumn, uint16_t width, uint16_t rows,
                   uint16_t toRow, uint16_t toColumn);

    FarPtr text(const std::vector<uint8_t>& bytes) { return bench.hostBytes(bytes); }
    // Writes a text at (row, column) and records that its bytes, all characters, show there.
    void writeCharacters(uint16_t row, uint16_t column, const std::vector<uint8_t>& characters,
                         uint16_t colour);

    // The pixel the cell's byte, the glyph it shows and the cursor call for.
    uint8_t expectedPixel(uint16_t row, uint16_t column, uint16_t line, uint16_t bit);
    uint8_t expectedPixel(uint8_t byte, int glyph, uint16_t line, uint16_t bit);
    // Every pixel of the rectangle against the oracle; the first difference is reported.
    ::testing::AssertionResult matchesOracle(uint16_t row, uint16_t column, uint16_t width,
                                             uint16_t rows);
    // All planes of the scan lines of the text rows, for comparing a screen before and after.
    std::vector<uint32_t> snapshotLines(uint16_t firstLine, uint16_t lineCount);

    // Resets the counters, runs the operation and gives its traffic.
    template <typename Operation>
    Traffic measure(Operation operation);
    // Number of cells in the CellBuffer carrying CELL_CURSOR.
    int cursorFlags();

   private:
    static uint16_t index(uint16_t row, uint16_t column) {
        return uint16_t(row * CELL_COLUMNS + column);
    }
    std::vector<int> shows_;
};

template <typename Operation>
Traffic TextScreen::measure(Operation operation) {
    auto& counters = bench.vga().counters;
    counters.videoReads = counters.videoWrites = counters.portWrites = 0;
    operation();
    return Traffic{counters.videoReads, counters.videoWrites, counters.portWrites};
}

}  // namespace test
