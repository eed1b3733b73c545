// Spans, rectangles, vertical lines and lines: the pixels they paint, the masks and banks they
// write, and the video traffic of whole and edge bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "frame/entries.h"
#include "tests/graphics/graphics_screen.h"

namespace test {
namespace {

// Binary 1001: planes 0 and 3 are set, 1 and 2 clear, so a primitive has to both set and clear
// bits over the noise.
constexpr uint8_t COLOUR = 9;

class SolidPrimitives : public GraphicsScreen {};

// One span with its expected traffic. Reads are fewer than writes when there are whole bytes
// between the two ends: pixels 5 to 24 touch four bytes, with masks 0x07, 0xFF for the middle two,
// and 0x80, so 2 reads and 4 writes. The first and last bytes are read even when fully covered, as
// in the full line with 2 reads and 128 writes.
struct SpanCase {
    const char* what;
    int x, y, width;
    std::vector<uint8_t> masks;  // Bit Mask values in the order written
    uint64_t reads, writes;
    std::vector<uint8_t> banks;
};

TEST_F(SolidPrimitives, SpansWriteEdgeBytesMaskedAndWholeBytesPlain) {
    const SpanCase cases[] = {
        {"within one byte", 3, 0, 4, {0x1E}, 1, 1, {0x00}},
        {"two edge bytes", 6, 10, 4, {0x03, 0xC0}, 2, 2, {0x00}},
        {"edges and two whole bytes", 5, 0, 20, {0x07, 0xFF, 0x80}, 2, 4, {0x00}},
        {"one whole byte alone", 0, 3, 8, {0xFF}, 1, 1, {0x00}},
        {"last column", 1023, 7, 1, {0x01}, 1, 1, {0x00}},
        {"full line in bank 1", 0, 600, 1024, {0xFF, 0xFF, 0xFF}, 2, 128, {0x11}},
        {"last line", 17, 1023, 990, {0x7F, 0xFF, 0xFE}, 2, 124, {0x11}},
    };
    for (const SpanCase& c : cases) {
        SetUp();
        GfxFillSpan(uint16_t(c.x), uint16_t(c.y), uint16_t(c.width), COLOUR);
        expectPainted(pixelRect(c.x, c.y, c.width, 1), COLOUR, c.what);
        // Compared in order: left edge, one mask for the whole middle run, right edge. A span
        // within one byte has a single mask, such as 0x1E for pixels 3 to 6.
        EXPECT_EQ(bitMaskWrites(), c.masks) << c.what;
        EXPECT_EQ(vga().counters.videoReads, c.reads) << c.what;
        EXPECT_EQ(vga().counters.videoWrites, c.writes) << c.what;
        EXPECT_EQ(bankWrites(), c.banks) << c.what;
    }
}

TEST_F(SolidPrimitives, SpanOnLine600WritesBank1FromOffset0x2C00) {
    // Bank 1's line 88 is plane offset 0x10000 + 0x2C00; a wrong bank would paint line 88.
    GfxFillSpan(0, 600, 16, COLOUR);
    for (int plane = 0; plane < 4; ++plane) {
        // Each plane holds one bit of the colour, so a fully painted byte is 0xFF in planes 0 and
        // 3 and 0x00 in the other two.
        const uint8_t expected = (COLOUR >> plane & 1) ? 0xFF : 0x00;
        EXPECT_EQ(vga().planeByte(plane, 0x12C00), expected);
        EXPECT_EQ(vga().planeByte(plane, 0x12C01), expected);
    }
    expectPainted(pixelRect(0, 600, 16, 1), COLOUR, "span on line 600");
}

// A rectangle is painted in vertical passes: left edge column, whole bytes, right edge column.
// There is one mask per pass, and the bank list starts over with each pass.
struct RectCase {
    const char* what;
    int x, y, width, height;
    std::vector<uint8_t> masks;
    std::vector<uint8_t> banks;
};

TEST_F(SolidPrimitives, RectanglesPaintTheirPixelsPassByPass) {
    const RectCase cases[] = {
        {"one byte column across the banks", 1016, 508, 8, 8, {0xFF}, {0x00, 0x11}},
        {"edges only, left column first", 10, 20, 12, 3, {0x3F, 0xFC}, {0x00, 0x00}},
        {"three passes across the banks",
         100,
         508,
         300,
         8,
         {0x0F, 0xFF, 0xFF},
         {0x00, 0x11, 0x00, 0x11, 0x00, 0x11}},
        {"narrow inside one byte", 33, 5, 3, 4, {0x70}, {0x00}},
        // Each pass's step past line 1023 carries too and selects bank 1 once more.
        {"whole screen bottom half",
         0,
         512,
         1024,
         512,
         {0xFF, 0xFF, 0xFF},
         {0x11, 0x11, 0x11, 0x11, 0x11, 0x11}},
    };
    for (const RectCase& c : cases) {
        SetUp();
        GfxFillRect(uint16_t(c.x), uint16_t(c.y), uint16_t(c.width), uint16_t(c.height), COLOUR);
        expectPainted(pixelRect(c.x, c.y, c.width, c.height), COLOUR, c.what);
        EXPECT_EQ(bitMaskWrites(), c.masks) << c.what;
        EXPECT_EQ(bankWrites(), c.banks) << c.what;
    }
}

// An edge byte must be read first so that the latches keep the pixels outside the mask; a whole
// byte replaces all eight and needs no read.
TEST_F(SolidPrimitives, RectangleReadsOnlyItsEdgeBytes) {
    GfxFillRect(5, 100, 20, 10, COLOUR);  // per line: two edge bytes, two whole bytes
    EXPECT_EQ(vga().counters.videoReads, 20u);
    EXPECT_EQ(vga().counters.videoWrites, 40u);
}

TEST_F(SolidPrimitives, OneByteRectangleOnLine511OffsetFFFFStepsIntoBank1) {
    GfxFillRect(1023, 510, 1, 4, COLOUR);
    expectPainted(pixelRect(1023, 510, 1, 4), COLOUR, "last byte column");
    EXPECT_EQ(bankWrites(), (std::vector<uint8_t>{0x00, 0x11}));
}

TEST_F(SolidPrimitives, VerticalLineWritesTheBitMaskOnce) {
    GfxDrawVLine(1023, 508, 8, COLOUR);
    expectPainted(pixelRect(1023, 508, 1, 8), COLOUR, "vertical line");
    EXPECT_EQ(bitMaskWrites(), (std::vector<uint8_t>{0x01}));
    EXPECT_EQ(bankWrites(), (std::vector<uint8_t>{0x00, 0x11}));
    EXPECT_EQ(vga().counters.videoReads, 8u);
    EXPECT_EQ(vga().counters.videoWrites, 8u);
}

// ---- Lines -------------------------------------------------------------------------------

// The independent description of the line: along the major axis from the endpoint that comes
// first (leftmost, or topmost), each pixel's minor coordinate is the ideal line's value
// rounded to the nearest integer, an exact half going back towards the starting endpoint.
PixelSet oracleLine(int x1, int y1, int x2, int y2) {
    // A 45-degree line counts as running along x.
    const bool alongX = std::abs(y2 - y1) <= std::abs(x2 - x1);
    // Swapping both ends makes the result independent of the order in which the endpoints are
    // given.
    if ((alongX && x1 > x2) || (!alongX && y1 > y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int major = alongX ? x2 - x1 : y2 - y1;
    const int minor = alongX ? std::abs(y2 - y1) : std::abs(x2 - x1);
    const int direction = alongX ? (y2 >= y1 ? 1 : -1) : (x2 >= x1 ? 1 : -1);
    PixelSet pixels;
    for (int i = 0; i <= major; ++i) {
        // ceil(i * minor / major - 1/2) in integers: the number of minor steps so far.
        const int twice = 2 * i * minor - major;
        // Adding 2 * major - 1 makes the truncating division round up. For (0, 0) to (10, 3), i =
        // 5 gives twice = 20 and 39 / 20 = 1, so the exact half 1.5 goes down; i = 6 gives 26 and
        // 45 / 20 = 2. A single point has major 0 and would divide by zero.
        const int steps = major == 0 ? 0 : std::max(0, (twice + 2 * major - 1) / (2 * major));
        if (alongX)
            pixels.insert({x1 + i, y1 + direction * steps});
        else
            pixels.insert({x1 + direction * steps, y1 + i});
    }
    return pixels;
}

struct LineCase {
    int x1, y1, x2, y2;
    PixelSet pixels;
};

TEST_F(SolidPrimitives, LinesPaintTheListedPixels) {
    // The pixels are listed by hand. The first two cases are one line given from either end. From
    // (0, 4) to (2, 0) the line starts at the top, at (2, 0), and its half step at y = 1 stays at
    // x = 2.
    const LineCase cases[] = {
        {0, 0, 2, 1, {{0, 0}, {1, 0}, {2, 1}}},
        {2, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}}},
        {0,
         0,
         10,
         3,
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}}},
        {0, 4, 2, 0, {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}}},
        {5, 5, 5, 5, {{5, 5}}},
        {0, 0, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {7, 3, 9, 3, {{7, 3}, {8, 3}, {9, 3}}},
        {1023, 0, 1023, 2, {{1023, 0}, {1023, 1}, {1023, 2}}},
        {9, 0, 6, 2, {{9, 0}, {8, 1}, {7, 1}, {6, 2}}},
    };
    for (const LineCase& c : cases) {
        SetUp();
        GfxDrawLine(int16_t(c.x1), int16_t(c.y1), int16_t(c.x2), int16_t(c.y2), COLOUR);
        const std::string what = "line (" + std::to_string(c.x1) + ", " + std::to_string(c.y1) +
                                 ") to (" + std::to_string(c.x2) + ", " + std::to_string(c.y2) +
                                 ")";
        expectPainted(c.pixels, COLOUR, what.c_str());
        // The oracle is held to the same lists, because the tests below rely on it alone.
        EXPECT_EQ(oracleLine(c.x1, c.y1, c.x2, c.y2), c.pixels)
            << "the oracle disagrees on " << what;
    }
}

TEST_F(SolidPrimitives, LineAcrossTheBanksAlongY) {
    GfxDrawLine(5, 600, 100, 400, COLOUR);  // drawn from (100, 400) down
    const PixelSet pixels = oracleLine(5, 600, 100, 400);
    // One pixel per line from 400 to 600, both ends included.
    EXPECT_EQ(pixels.size(), 201u);
    expectPainted(pixels, COLOUR, "line across the banks");
    const std::vector<uint8_t> banks = bankWrites();
    EXPECT_EQ(banks, (std::vector<uint8_t>{0x00, 0x11}));
}

TEST_F(SolidPrimitives, LineGoingUpStepsBackIntoBank0) {
    GfxDrawLine(0, 513, 30, 510, COLOUR);
    expectPainted(oracleLine(0, 513, 30, 510), COLOUR, "line upwards over line 512");
    const std::vector<uint8_t> banks = bankWrites();
    // Must be an ASSERT: it ends the test before the indexing below could run past a shorter list.
    ASSERT_GE(banks.size(), 2u);
    EXPECT_EQ(banks[0], 0x11);
    EXPECT_EQ(banks[1], 0x00);
}

TEST_F(SolidPrimitives, RandomLinesMatchTheOracleAndTheirReverse) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(0, 1023);
    std::uniform_int_distribution<int> near(-40, 40);
    for (int n = 0; n < 12; ++n) {
        const int x1 = coordinate(random), y1 = coordinate(random);
        // The factors run 1, 2, 3 for x against 3, 2, 1 for y, so flat, even and steep lines take
        // turns. Clamping keeps both ends on the screen, since a line with an end outside isn't
        // drawn at all.
        const int x2 = std::clamp(x1 + near(random) * (n % 3 + 1), 0, 1023);
        const int y2 = std::clamp(y1 + near(random) * (3 - n % 3), 0, 1023);
        SetUp();
        // The driver gets the endpoints in the opposite order to the oracle, so a result that
        // depends on direction shows up as wrong pixels.
        GfxDrawLine(int16_t(x2), int16_t(y2), int16_t(x1), int16_t(y1), uint16_t(n % 15 + 1));
        const PixelSet pixels = oracleLine(x1, y1, x2, y2);
        EXPECT_EQ(pixels.size(), size_t(std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1));
        expectPainted(pixels, uint8_t(n % 15 + 1), "random line");
        // The line writes the Bit Mask for every pixel, each with one latch read.
        EXPECT_EQ(vga().counters.videoReads, pixels.size());
    }
}

// ---- Outside the screen ------------------------------------------------------------------

TEST_F(SolidPrimitives, CallsOutsideTheScreenDrawNothingOutsideIt) {
    GfxFillSpan(1020, 5, 10, COLOUR);         // cut at column 1023
    GfxFillSpan(0, 6, 0, COLOUR);             // no width
    GfxFillSpan(0, 7, uint16_t(-3), COLOUR);  // negative width
    GfxFillSpan(1024, 8, 4, COLOUR);          // starts past the screen
    GfxFillRect(0, 1022, 2, 10, COLOUR);      // cut at line 1023
    GfxFillRect(4, 1024, 2, 2, COLOUR);       // starts below the screen
    GfxDrawVLine(50, 1020, 9, COLOUR);        // cut at line 1023
    GfxDrawVLine(1024, 0, 9, COLOUR);         // column past the screen
    GfxDrawLine(-1, 0, 10, 10, COLOUR);       // endpoint off the screen: not drawn
    // One valid end is not enough: lines are dropped whole, where spans, rectangles and vertical
    // lines are cut at the edge.
    GfxDrawLine(10, 10, 10, 1024, COLOUR);
    // Of the ten calls only three leave pixels, and the screen isn't reset between them, so the
    // expectation is the union of those three.
    PixelSet painted = pixelRect(1020, 5, 4, 1);
    const PixelSet rect = pixelRect(0, 1022, 2, 2);
    const PixelSet column = pixelRect(50, 1020, 1, 4);
    painted.insert(rect.begin(), rect.end());
    painted.insert(column.begin(), column.end());
    expectPainted(painted, COLOUR, "clipped calls");
    EXPECT_EQ(vga().counters.bankFaults, 0u);
}

TEST_F(SolidPrimitives, NopTouchesNothing) {
    GfxNop();
    // SetUp clears the counters after its own register presets, so anything counted here comes
    // from the call.
    EXPECT_EQ(vga().counters.portWrites, 0u);
    EXPECT_EQ(vga().counters.videoReads + vga().counters.videoWrites, 0u);
}

}  // namespace
}  // namespace test
