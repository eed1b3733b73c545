// Measuring encoded text: widths, fitting, and the decoders beneath them. Texts lie in host
// blocks of exactly their length, so the strict bench catches a read past the length.
#include <gtest/gtest.h>

#include <vector>

#include "frame/entries.h"
#include "tests/support/bench.h"
#include "text/text.h"

namespace test {
namespace {

using Bytes = std::vector<uint8_t>;

// Zero could not serve as the marker, because a width of 0 is itself a measured case.
constexpr uint16_t NO_FIT = 0xFFFF;  // the row measures the width only

// One row serves both the direct calls and the calls through the entry table, so the two paths are
// held to the same results. In a width-only row fitBytes is not looked at.
struct MeasureCase {
    const char* what;
    Bytes text;
    uint16_t width;     // cells available to DrvTextFit, or NO_FIT
    uint16_t cells;     // DrvTextWidth, or DrvTextFit's result
    uint16_t fitBytes;  // DrvTextFit only
};

// A code is taken whole or not at all: with two cells free, 0x41 takes one, the two-cell code 0x10
// 0x11 0x20 no longer fits, and the result is 1 cell and 1 byte. Zero-cell codes are still taken
// once the width is used up, so 0x41 0x42 0x00 0x43 at width 2 gives 2 cells but 3 bytes.
const MeasureCase MEASURE_CASES[] = {
    {"characters", {0x41, 0x42, 0x43}, NO_FIT, 3, 0},
    {"a zero-cell byte", {0x41, 0x00, 0x42}, NO_FIT, 2, 0},
    {"escape to an extended glyph", {0x01, 0x41}, NO_FIT, 1, 0},
    {"escape to a low glyph", {0x01, 0x05}, NO_FIT, 1, 0},
    {"escape to 0x100", {0x01, 0x20}, NO_FIT, 1, 0},
    {"escape to 0x1DF", {0x01, 0xFF}, NO_FIT, 1, 0},
    {"pair code repeating its first byte", {0x10, 0x10, 0x20}, NO_FIT, 1, 0},
    {"pair code of two cells", {0x10, 0x11, 0x20}, NO_FIT, 2, 0},
    {"zero-cell two-byte code", {0x18, 0x41}, NO_FIT, 0, 0},
    {"substitute code swallows its second byte", {0x05, 0x41}, NO_FIT, 1, 0},
    {"bytes of 0x80 and above", {0x80, 0x9F, 0xC0, 0xFF, 0xE0}, NO_FIT, 5, 0},
    {"control code in the odd last byte", {0x41, 0x42, 0x00}, NO_FIT, 2, 0},
    {"control code in the high byte of a pair", {0x41, 0x1F, 0x41, 0x42}, NO_FIT, 2, 0},
    {"empty text", {}, NO_FIT, 0, 0},
    // Codes cut short by the length take the bytes that exist and count no cells.
    {"cut escape", {0x01}, NO_FIT, 0, 0},
    {"cut pair code after a character", {0x41, 0x10, 0x11}, NO_FIT, 1, 0},
    {"cut pair code, one byte", {0x41, 0x42, 0x17}, NO_FIT, 2, 0},

    {"fit: characters cut at the width", {0x41, 0x42, 0x43, 0x44, 0x45}, 3, 3, 3},
    {"fit: characters all fitting", {0x41, 0x42, 0x43, 0x44, 0x45}, 9, 5, 5},
    {"fit: two-cell code facing one cell", {0x41, 0x10, 0x11, 0x20, 0x42}, 2, 1, 1},
    {"fit: zero-cell code after the last cell is taken", {0x41, 0x42, 0x00, 0x43}, 2, 2, 3},
    {"fit: zero-cell two-byte code inside", {0x41, 0x18, 0x41, 0x42}, 5, 2, 4},
    {"fit: width 0", {0x41, 0x42}, 0, 0, 0},
    {"fit: length 0", {}, 4, 0, 0},
    {"fit: everything with codes", {0x01, 0x41, 0x10, 0x11, 0x20}, 3, 3, 5},
    {"fit: exactly filled by a two-cell code", {0x41, 0x10, 0x11, 0x20, 0x42}, 3, 3, 4},
    {"fit: cut code at the end is taken", {0x41, 0x10, 0x11}, 5, 1, 3},
};

// Fresh text for every call, so each strict check stands on its own.
FarPtr placeText(Bench& bench, const Bytes& text) {
    // An empty text still needs an address: one byte the measures must not read.
    return text.empty() ? bench.hostBlock(1) : bench.hostBytes(text);
}

TEST(TextMeasure, CasesThroughTheFunctions) {
    Bench bench;
    for (const MeasureCase& c : MEASURE_CASES) {
        SCOPED_TRACE(c.what);
        const uint16_t length = uint16_t(c.text.size());
        const FarPtr text = placeText(bench, c.text);
        if (c.width == NO_FIT) {
            EXPECT_EQ(DrvTextWidth(length, text), c.cells);
            continue;
        }
        // The result word is filled with 0xEE beforehand, so a call that returns without storing a
        // count is noticed even where the expected count is 0.
        const FarPtr fitBytes = bench.hostBytes({0xEE, 0xEE});
        EXPECT_EQ(DrvTextFit(length, text, c.width, fitBytes), c.cells);
        const Bytes written = bench.read(fitBytes, 2);
        // The count is stored low byte first; 5 bytes taken reads back as 5, 0.
        EXPECT_EQ(written[0] | written[1] << 8, c.fitBytes);
    }
    // The results alone would not show a read beyond a text's end, so the bench's fault list is
    // checked once for the whole table.
    EXPECT_TRUE(bench.faults().empty());
}

TEST(TextMeasure, CasesThroughTheEntryTable) {
    Bench bench;
    for (const MeasureCase& c : MEASURE_CASES) {
        SCOPED_TRACE(c.what);
        const uint16_t length = uint16_t(c.text.size());
        const FarPtr text = placeText(bench, c.text);
        if (c.width == NO_FIT) {
            // Arguments go in as 16-bit words in the order of the function's parameters, each far
            // pointer as segment, then offset. Only the low word of the 32-bit result is compared,
            // since the measures return 16 bits.
            const uint32_t result =
                bench.callEntry(entry_slot::TextWidth, {length, text.segment, text.offset});
            EXPECT_EQ(uint16_t(result), c.cells);
            continue;
        }
        const FarPtr fitBytes = bench.hostBytes({0xEE, 0xEE});
        const uint32_t result = bench.callEntry(
            entry_slot::TextFit,
            {length, text.segment, text.offset, c.width, fitBytes.segment, fitBytes.offset});
        EXPECT_EQ(uint16_t(result), c.cells);
        const Bytes written = bench.read(fitBytes, 2);
        EXPECT_EQ(written[0] | written[1] << 8, c.fitBytes);
    }
}

TEST(TextMeasure, LongPlainTextIsItsLength) {
    Bench bench;
    Bytes text(301);
    // The bytes run from 0x20 to 0xFF and start again at i = 224, which keeps out the codes below
    // 0x20, so each byte is one cell. The length of 301 does not fit in eight bits, so a count
    // kept in a byte would fail.
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(0x20 + i % 0xE0);
    const FarPtr placed = bench.hostBytes(text);
    EXPECT_EQ(DrvTextWidth(301, placed), 301);
    const FarPtr fitBytes = bench.hostBlock(2);
    EXPECT_EQ(DrvTextFit(301, placed, 128, fitBytes), 128);
    EXPECT_EQ(bench.read(fitBytes, 2), (Bytes{128, 0}));
}

TEST(TextDecoders, ElementsAndTheSecondHalfFlag) {
    // The remaining length is separate from the text's size so that a decoder can be told there is
    // nothing left while a byte is still there.
    struct Case {
        const char* what;
        Bytes text;
        uint16_t remaining;
        uint16_t glyph;  // checked when cells > 0
        uint8_t bytes;
        uint8_t cells;
    };
    // After the escape 0x01, a byte below 0x20 is the glyph number itself, and from 0x20 on 0xE0
    // is added: 0x41 gives 0x121 and 0xFF gives 0x1DF. A code cut short reports the bytes that
    // were left and no cells, so a caller still advances past it.
    const Case cases[] = {
        {"character", {0x41}, 1, 0x41, 1, 1},
        {"high character", {0xFE}, 1, 0xFE, 1, 1},
        {"zero byte", {0x00}, 1, 0, 1, 0},
        {"escape low", {0x01, 0x05}, 2, 0x05, 2, 1},
        {"escape 0x20", {0x01, 0x20}, 2, 0x100, 2, 1},
        {"escape 0x41", {0x01, 0x41}, 2, 0x121, 2, 1},
        {"escape 0xFF", {0x01, 0xFF}, 2, 0x1DF, 2, 1},
        {"substitute 0x02", {0x02, 0x99}, 2, GLYPH_SUBSTITUTE, 2, 1},
        {"substitute 0x0F", {0x0F, 0x00}, 2, GLYPH_SUBSTITUTE, 2, 1},
        {"pair, one cell", {0x10, 0x10, 0x20}, 3, GLYPH_SUBSTITUTE, 3, 1},
        {"pair, two cells", {0x10, 0x11, 0x20}, 3, GLYPH_SUBSTITUTE, 3, 2},
        {"pair 0x17, two cells", {0x17, 0x00, 0x00}, 3, GLYPH_SUBSTITUTE, 3, 2},
        {"zero-cell 0x18", {0x18, 0x41}, 2, 0, 2, 0},
        {"zero-cell 0x1F", {0x1F, 0x01}, 2, 0, 2, 0},
        {"escape cut short", {0x01}, 1, 0, 1, 0},
        {"pair cut short", {0x10, 0x11}, 2, 0, 2, 0},
        {"nothing remaining", {0x41}, 0, 0, 0, 0},
    };
    Bench bench;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FarPtr text = bench.hostBytes(c.text);
        bool pending = false;
        const TextElement element = TextDecodeGlyph(text, c.remaining, pending);
        EXPECT_EQ(element.bytes, c.bytes);
        EXPECT_EQ(element.cells, c.cells);
        if (c.cells > 0) {
            EXPECT_EQ(element.glyph, c.glyph);
        }
        // The flag tells the caller that a second cell is still due, so it must be raised for
        // two-cell codes and stay down for the others.
        EXPECT_EQ(pending, c.cells == 2);
        // The flag is only ever raised by the decoder.
        bool raised = true;
        TextDecodeGlyph(text, c.remaining, raised);
        EXPECT_TRUE(raised);

        // TextSkipCode moves the pointer and lowers the remaining length in place, so it works on
        // copies; the untouched originals give the expected values. It must agree with
        // TextDecodeGlyph on bytes and cells, or measuring and drawing would drift apart.
        FarPtr skipped = text;
        uint16_t remaining = c.remaining;
        EXPECT_EQ(TextSkipCode(skipped, remaining), c.cells);
        EXPECT_EQ(skipped.offset, uint16_t(text.offset + c.bytes));
        // The subtraction is done in int, so the cast brings it back to the counter's 16 bits.
        EXPECT_EQ(remaining, uint16_t(c.remaining - c.bytes));
    }
}

}  // namespace
}  // namespace test
