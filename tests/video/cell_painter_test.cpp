// The colour cache and the three cell painters, judged by the pixels they leave.
#include <gtest/gtest.h>

#include <vector>

#include "hw/vga_regs.h"
#include "tests/video/screen_fixture.h"
#include "text/text.h"
#include "video/video.h"

namespace test {
namespace {

constexpr uint32_t BANK_1 = 0x10000;
constexpr uint8_t UNTOUCHED = 0x5A;

uint16_t cellOffset(uint16_t line, uint16_t column) {
    return uint16_t(uint32_t(line) * LINE_BYTES + column);
}

TEST(ColorCache, HoldsValueBytesInEveryPlaneAndBackgroundPatterns) {
    PainterScreen screen(14);
    for (uint8_t index = 0; index < 32; ++index) {
        const uint8_t foreground = PAINTER_FOREGROUND[index];
        const uint8_t background = PAINTER_BACKGROUND[index >> 3];
        for (int plane = 0; plane < 4; ++plane) {
            SCOPED_TRACE(testing::Message() << "index " << int(index) << " plane " << plane);
            EXPECT_EQ(screen.planeByte(plane, BANK_1 + CACHE_FOREGROUND + index), foreground);
            EXPECT_EQ(screen.planeByte(plane, BANK_1 + CACHE_BACKGROUND + index), background);
        }
        // The pattern line shows eight background pixels per entry.
        EXPECT_EQ(screen.cellLine(uint16_t(96 + index), 1023),
                  PainterScreen::expectedLine(0x00, index));
    }
}

// Unique bytes at the three cache addresses of one index show that these, and only
// these, were read: the values meet in Enable Set/Reset, the pattern in the latches.
TEST(SelectCellColors, ReadsTheThreeCacheBytesOfItsIndex) {
    for (uint8_t index : {uint8_t(0), uint8_t(31)}) {
        SCOPED_TRACE(testing::Message() << "index " << int(index));
        PainterScreen screen(14);
        auto& vga = screen.bench.vga();
        const uint8_t pattern[4] = {0x11, 0x22, 0x44, 0x88};
        for (int plane = 0; plane < 4; ++plane) {
            vga.setPlaneByte(plane, BANK_1 + CACHE_FOREGROUND + index, 0x5A);
            vga.setPlaneByte(plane, BANK_1 + CACHE_BACKGROUND + index, 0xC3);
            vga.setPlaneByte(plane, BANK_1 + CACHE_PATTERN + index, pattern[plane]);
        }
        vga.counters = {};
        VidSelectCellColors(screen.context, index);
        EXPECT_EQ(vga.graphics(vga::GC_ENABLE_SET_RESET), uint8_t(~(0x5A ^ 0xC3)));
        for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(vga.latch(plane), pattern[plane]);
        EXPECT_EQ(vga.counters.videoReads, 3u);
        EXPECT_EQ(vga.bankRegister(), 0x11);
        EXPECT_EQ(screen.context.lastColorIndex, index);
    }
    // Index 31's three bytes are the last of bank 1: 0xFEFF, 0xFF7F and 0xFFFF.
    EXPECT_EQ(CACHE_FOREGROUND + 31, 0xFEFF);
    EXPECT_EQ(CACHE_BACKGROUND + 31, 0xFF7F);
    EXPECT_EQ(CACHE_PATTERN + 31, 0xFFFF);
}

TEST(CellPainters, ForegroundTwelveOnBackgroundOne) {
    PainterScreen screen(14);
    screen.setGlyph('X', std::vector<uint8_t>(14, 0xF0));
    VidSelectCellColors(screen.context, INDEX_12_ON_1);
    EXPECT_EQ(screen.bench.vga().graphics(vga::GC_ENABLE_SET_RESET), 0xF2);
    VidDrawGlyph(screen.context, cellOffset(28, 3), 'X');
    const std::array<uint8_t, 8> leftTwelveRightOne = {12, 12, 12, 12, 1, 1, 1, 1};
    for (uint16_t line = 28; line < 28 + 14; ++line) {
        EXPECT_EQ(screen.cellLine(3, line), leftTwelveRightOne) << "line " << line;
    }
}

TEST(CellPainters, EqualColoursPaintASolidCell) {
    PainterScreen screen(19);
    VidSelectCellColors(screen.context, INDEX_SOLID);
    EXPECT_EQ(screen.bench.vga().graphics(vga::GC_ENABLE_SET_RESET), 0xFF);
    VidDrawGlyph(screen.context, cellOffset(0, 0), 0x41);
    const uint8_t solid = PAINTER_BACKGROUND[INDEX_SOLID >> 3];
    std::array<uint8_t, 8> solidLine{};
    solidLine.fill(solid);
    for (uint16_t line = 0; line < 19; ++line) {
        EXPECT_EQ(screen.cellLine(0, line), solidLine) << "line " << line;
    }
}

// Every supported height paints exactly its rows from the glyph's bytes and stops.
TEST(CellPainters, PaintEachGlyphHeightRowForRow) {
    for (uint16_t height : {1, 8, 14, 16, 19, 20}) {
        SCOPED_TRACE(testing::Message() << "height " << height);
        PainterScreen screen(height);
        screen.markColumn(5, 40, uint16_t(height + 2), UNTOUCHED);
        VidSelectCellColors(screen.context, 4);
        VidDrawGlyph(screen.context, cellOffset(40, 5), 0x41);
        for (uint16_t row = 0; row < height; ++row) {
            EXPECT_EQ(screen.cellLine(5, uint16_t(40 + row)),
                      PainterScreen::expectedLine(PainterScreen::glyphRow(0x41, row), 4))
                << "row " << row;
        }
        for (int plane = 0; plane < 4; ++plane) {
            EXPECT_EQ(screen.planeByte(plane, cellOffset(uint16_t(40 + height), 5)), UNTOUCHED);
        }
    }
}

TEST(CellPainters, GlyphCellCostsOneWritePerRowAndNoRead) {
    for (uint16_t height : {8, 14, 19, 16}) {
        SCOPED_TRACE(testing::Message() << "height " << height);
        PainterScreen screen(height);
        auto& counters = screen.bench.vga().counters;
        counters = {};
        VidSelectCellColors(screen.context, 9);
        EXPECT_EQ(counters.videoReads, 3u);
        EXPECT_EQ(counters.videoWrites, 0u);
        EXPECT_EQ(counters.portWrites, 2u);  // the bank and Enable Set/Reset
        counters = {};
        VidDrawGlyph(screen.context, cellOffset(0, 7), 'a');
        EXPECT_EQ(counters.videoReads, 0u);
        EXPECT_EQ(counters.videoWrites, height);
        EXPECT_EQ(counters.portWrites, 1u);  // the row's bank
        counters = {};
        VidPaintBlank(screen.context, cellOffset(0, 8));
        EXPECT_EQ(counters.videoReads, 0u);
        EXPECT_EQ(counters.videoWrites, height);
    }
}

// A 14-line cell from line 504: lines 504-511 in bank 0, 512-517 at the top of bank 1.
TEST(CellPainters, CellSplitAcrossTheBanks) {
    PainterScreen screen(14);
    screen.markColumn(9, 0, 6, UNTOUCHED);  // where a wrap that forgot the bank would land
    VidSelectCellColors(screen.context, 19);
    VidDrawGlyph(screen.context, cellOffset(504, 9), 0x41);
    for (uint16_t row = 0; row < 14; ++row) {
        EXPECT_EQ(screen.cellLine(9, uint16_t(504 + row)),
                  PainterScreen::expectedLine(PainterScreen::glyphRow(0x41, row), 19))
            << "line " << 504 + row;
    }
    for (uint16_t line = 0; line < 6; ++line) {
        EXPECT_EQ(screen.planeByte(0, cellOffset(line, 9)), UNTOUCHED) << "bank 0 line " << line;
    }
    EXPECT_EQ(screen.context.bank, 0);
    EXPECT_EQ(screen.bench.vga().bankRegister(), 0x11);
}

TEST(CellPainters, ColumnOneTwentySevenOnLineFiveEleven) {
    PainterScreen screen(8);
    screen.markColumn(127, 0, 8, UNTOUCHED);
    VidSelectCellColors(screen.context, INDEX_12_ON_1);
    VidPaintBlank(screen.context, 0xFFFF);  // the last byte of bank 0
    for (uint16_t line = 511; line < 519; ++line) {
        EXPECT_EQ(screen.cellLine(127, line), PainterScreen::expectedLine(0, INDEX_12_ON_1))
            << "line " << line;
    }
    EXPECT_EQ(screen.planeByte(0, cellOffset(0, 127)), UNTOUCHED);
}

// Glyphs the font does not hold read nothing outside the glyph area (the strict bench
// reports any read past the cellBlock); 0xFFFF is the TempGlyphSlot ahead of glyph 0.
TEST(CellPainters, GlyphsOutsideTheFont) {
    struct Case {
        const char* what;
        uint16_t glyphCount;
        uint16_t glyph;
        int shows;  // the glyph whose rows appear; -1 for a blank cell, -2 the TempGlyphSlot
    };
    const Case cases[] = {
        {"held glyph", 0x100, 0xFF, 0xFF},
        {"beyond the font, substitute held", 0x100, 0x100, GLYPH_SUBSTITUTE},
        {"escape range beyond the font", 0x1E0, 0x1DF, 0x1DF},
        {"far beyond the font", 0x100, 0x7FFF, GLYPH_SUBSTITUTE},
        {"font without the substitute", 0xB1, 0xB1, -1},
        {"font without the substitute, beyond it", 0x80, 0x150, -1},
        {"TempGlyphSlot", 0x80, TEMP_GLYPH_INDEX, -2},
    };
    const std::vector<uint8_t> slotRows = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PainterScreen screen(8, c.glyphCount);
        screen.setTempGlyph(slotRows);
        VidSelectCellColors(screen.context, 26);
        VidDrawGlyph(screen.context, cellOffset(16, 20), c.glyph);
        for (uint16_t row = 0; row < 8; ++row) {
            const uint8_t bits = c.shows == -1   ? 0
                                 : c.shows == -2 ? slotRows[row]
                                                 : PainterScreen::glyphRow(uint16_t(c.shows), row);
            EXPECT_EQ(screen.cellLine(20, uint16_t(16 + row)),
                      PainterScreen::expectedLine(bits, 26))
                << "row " << row;
        }
    }
}

// Cells painted one after another in changing colours: each shows its own colours over
// whatever was there (XOR with the latches, not with memory).
TEST(CellPainters, RunOfCellsInChangingColours) {
    PainterScreen screen(14);
    screen.markColumn(0, 100, 14, 0xFF);
    const uint8_t indices[] = {1, 1, 9, 9, 9, 30, 10, 10, 0};
    for (uint16_t column = 0; column < 9; ++column) {
        if (indices[column] != screen.context.lastColorIndex) {
            VidSelectCellColors(screen.context, indices[column]);
        }
        VidDrawGlyph(screen.context, cellOffset(100, column), uint16_t('A' + column));
    }
    for (uint16_t column = 0; column < 9; ++column) {
        for (uint16_t row = 0; row < 14; ++row) {
            EXPECT_EQ(screen.cellLine(column, uint16_t(100 + row)),
                      PainterScreen::expectedLine(
                          PainterScreen::glyphRow(uint16_t('A' + column), row), indices[column]))
                << "column " << column << " row " << row;
        }
    }
}

}  // namespace
}  // namespace test
