// The pattern fill against its one rule, checked by brute force: pixel (x + i, y + j) takes
// the colour where pattern bit ((startRow + j) mod height, (startColumn + i) mod width) is 1,
// and every other pixel keeps its value.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "frame/entries.h"
#include "graphics/graphics.h"
#include "tests/graphics/graphics_screen.h"

namespace test {
namespace {

// A one-bit-deep bitmap with the leftmost pixel in bit 7 of each byte. In a pattern 12 wide, a row
// takes 2 bytes and column 9 is bit 6 of the second.
struct Pattern {
    int height = 0;
    int width = 0;
    std::vector<uint8_t> bits;  // rows of (width + 7) / 8 bytes, padding bits set

    int stride() const { return (width + 7) / 8; }
    bool bit(int row, int column) const {
        return (bits[size_t(row * stride() + column / 8)] >> (7 - column % 8) & 1) != 0;
    }
};

// Random rows whose padding bits are all 1, so that a fill that shows padding is caught.
Pattern makePattern(int height, int width, unsigned seed) {
    Pattern pattern{height, width, {}};
    // The seed fixes the rows, so a failing case fails again with the same pattern.
    std::mt19937 random(seed);
    for (int row = 0; row < height; ++row) {
        for (int byte = 0; byte < pattern.stride(); ++byte) {
            uint8_t value = uint8_t(random());
            const int usedBits = std::min(8, width - 8 * byte);
            // Sets the bits past the width. For width 12 the second byte has 4 used bits, so 0xFF
            // >> 4 forces its low four bits to 1; a full byte shifts by 8 and gains nothing.
            value = uint8_t(value | (0xFF >> usedBits));
            pattern.bits.push_back(value);
        }
    }
    return pattern;
}

struct FillCase {
    const char* what;
    int height, width;  // the pattern
    int startRow, startColumn;
    int x, y, fillWidth, fillHeight;
};

class PatternFill : public GraphicsScreen {
   protected:
    // The record in host memory, as the device object holds it, with the bitmap elsewhere.
    FarPtr record(const Pattern& pattern, int startRow, int startColumn) {
        // The bitmap is placed first because the record has to contain its far address.
        const FarPtr bits = bench.hostBytes(pattern.bits);
        // Words are stored low byte first: 300 becomes 0x2C, 0x01.
        const auto word = [](int value) {
            return std::vector<uint8_t>{uint8_t(value), uint8_t(value >> 8)};
        };
        // Eight words in a fixed order: height, width, two zeros, the bitmap's offset and segment,
        // then the start row and start column.
        std::vector<uint8_t> bytes;
        for (const auto& part :
             {word(pattern.height), word(pattern.width), word(0), word(0), word(bits.offset),
              word(bits.segment), word(startRow), word(startColumn)})
            bytes.insert(bytes.end(), part.begin(), part.end());
        return bench.hostBytes(bytes);
    }

    // Runs one case from a fresh screen. The noise and the snapshot are renewed here because gtest
    // calls SetUp once per test, not once per case, and pixels left by an earlier fill would count
    // as errors.
    void checkFill(const FillCase& c, unsigned seed) {
        SetUp();
        const Pattern pattern = makePattern(c.height, c.width, seed);
        const FarPtr at = record(pattern, c.startRow, c.startColumn);
        const std::vector<uint8_t> recordBefore = bench.read(at, PATTERN_RECORD_BYTES);
        startCounting();
        // Gives colours 1 to 15 and never 0: seed 14 gives 15, seed 15 gives 1.
        const uint8_t colour = uint8_t(seed % 15 + 1);
        GfxPatternFill(uint16_t(c.x), uint16_t(c.y), uint16_t(c.fillWidth), uint16_t(c.fillHeight),
                       at, colour);

        // The expected set is built pixel by pixel with plain modulo arithmetic, so it shares no
        // byte or mask logic with the fill it judges.
        PixelSet painted;
        for (int j = 0; j < c.fillHeight; ++j)
            for (int i = 0; i < c.fillWidth; ++i)
                if (pattern.bit((c.startRow + j) % c.height, (c.startColumn + i) % c.width))
                    painted.insert({c.x + i, c.y + j});
        expectPainted(painted, colour, c.what);

        // One masked write, with its latch read, per destination byte.
        const uint64_t rowBytes = uint64_t((c.x + c.fillWidth - 1) / 8 - c.x / 8 + 1);
        EXPECT_EQ(vga().counters.videoWrites, rowBytes * uint64_t(c.fillHeight)) << c.what;
        EXPECT_EQ(vga().counters.videoReads, rowBytes * uint64_t(c.fillHeight)) << c.what;
        // The record belongs to the caller, so the fill may not advance the start row or column in
        // place.
        EXPECT_EQ(bench.read(at, PATTERN_RECORD_BYTES), recordBefore)
            << c.what << ": record changed";
    }
};

TEST_F(PatternFill, FollowsTheRuleForEveryPainterOffsetAndWidth) {
    const FillCase cases[] = {
        {"8x8 at the origin (narrow)", 8, 8, 0, 0, 0, 0, 8, 8},
        {"start column 5 of 8", 8, 8, 0, 5, 40, 3, 9, 4},
        {"12 wide, padding, 30 pixels", 5, 12, 0, 0, 0, 10, 30, 6},
        {"start row 2 of 3", 3, 8, 2, 0, 16, 20, 8, 7},
        {"x mod 8 = 3, width 5: narrow", 4, 8, 1, 2, 3, 30, 5, 5},
        {"x mod 8 = 3, width 6: pair", 4, 8, 1, 2, 3, 40, 6, 5},
        {"x mod 8 = 0, width 16: pair", 4, 16, 0, 9, 64, 50, 16, 5},
        {"x mod 8 = 0, width 17: wide", 4, 16, 3, 9, 64, 60, 17, 5},
        {"x = 3, width 20: 5, 8, 7 bits", 6, 8, 0, 0, 3, 70, 20, 6},
        {"over lines 510 to 513", 7, 10, 4, 3, 200, 510, 50, 4},
        {"odd width wrapping inside a byte", 9, 13, 8, 12, 101, 90, 77, 9},
        {"width 9: a wrap in every group", 3, 9, 1, 8, 5, 120, 60, 4},
        {"width 17 across two byte rows", 5, 17, 4, 16, 250, 130, 120, 5},
        {"wide pattern, narrower fill", 4, 40, 3, 33, 307, 140, 19, 4},
        {"full line in bank 1", 2, 24, 1, 23, 0, 700, 1024, 2},
        {"ends at the last column of line 511", 3, 11, 0, 5, 1000, 509, 24, 5},
        {"narrow pattern of 3 pixels", 2, 3, 1, 2, 7, 160, 45, 3},
        {"narrow pattern of 1 pixel", 3, 1, 0, 0, 12, 170, 20, 3},
        {"narrow pattern of 5 pixels in one byte", 4, 5, 3, 4, 9, 180, 6, 4},
    };
    unsigned seed = 1;
    // Each case gets its own seed, and so its own bits. Inserting a case shifts the pattern and
    // colour of those after it.
    for (const FillCase& c : cases) checkFill(c, seed++);
}

TEST_F(PatternFill, StartOutsideThePatternIsTakenModuloItsSize) {
    SetUp();
    const Pattern pattern = makePattern(3, 10, 99);
    // 7 mod 3 is 1 and 23 mod 10 is 3; the expectation below uses these reduced values directly.
    const FarPtr at = record(pattern, 7, 23);  // as start row 1, start column 3
    GfxPatternFill(20, 20, 30, 5, at, 12);
    PixelSet painted;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 30; ++i)
            if (pattern.bit((1 + j) % 3, (3 + i) % 10)) painted.insert({20 + i, 20 + j});
    expectPainted(painted, 12, "start outside the pattern");
}

TEST_F(PatternFill, EmptyPatternsAndExtentsDrawNothing) {
    SetUp();
    Pattern none = makePattern(1, 8, 5);
    // Only the height in the record becomes 0; the row of bits stays. The height is the divisor in
    // the fill's rule, so this case can't be computed and must draw nothing.
    none.height = 0;
    GfxPatternFill(0, 0, 16, 16, record(none, 0, 0), 3);
    const Pattern some = makePattern(2, 8, 6);
    GfxPatternFill(0, 0, 0, 16, record(some, 0, 0), 3);
    GfxPatternFill(0, 1024, 8, 16, record(some, 0, 0), 3);
    expectPainted({}, 3, "empty fills");
    // The frame comparison can't notice a write that puts back the same pixels, so the write count
    // is checked too.
    EXPECT_EQ(vga().counters.videoWrites, 0u);
}

}  // namespace
}  // namespace test
