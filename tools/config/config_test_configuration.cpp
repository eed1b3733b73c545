// The complete test configuration that the bench's tests open.
#include "config/config.h"
#include "tools/config/config_builder.h"

namespace tools {

// Group 0 the usual light-on-dark text colours, the others distinct so that a wrong group
// shows in the pixels.
const std::array<uint8_t, 32> TEST_FOREGROUND = {
    7,  15, 14, 12, 10, 11, 9, 13,  // group 0 on black
    15, 14, 11, 10, 12, 13, 7, 0,   // group 1 on blue
    0,  1,  4,  2,  5,  6,  8, 9,   // group 2 on light grey
    14, 15, 11, 10, 9,  7,  3, 0,   // group 3 on red
};
// One background for each group of eight foregrounds, in the order of the groups above.
const std::array<uint8_t, 4> TEST_BACKGROUND = {0, 1, 7, 4};
const std::array<uint16_t, 16> TEST_PALETTE = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                               0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// The cast keeps the low eight bits: 36 gives 255 and 37 gives 262 - 256 = 6. As 7 is odd, values
// repeat only after 256 bytes, so a read at a slightly wrong offset shows.
uint8_t testTemplateByte(uint16_t i) { return uint8_t(i * 7 + 3); }

namespace {

Bytes deviceTemplate() {
    // These are 292 bytes, so the 16-bit index below cannot wrap, and byte 256 starts the sequence
    // again with 3.
    Bytes data(0x124);
    for (uint16_t i = 0; i < data.size(); ++i) data[i] = testTemplateByte(i);
    return data;
}

Bytes testAux(size_t bytes) {
    Bytes data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i);
    return data;
}

std::vector<std::array<uint8_t, 15>> testEntries() {
    std::vector<std::array<uint8_t, 15>> entries(3);
    // The entries run from 0x10 to 0x1E, 0x20 to 0x2E and 0x30 to 0x3E, so each byte value tells
    // both its entry and its offset.
    for (size_t e = 0; e < entries.size(); ++e)
        for (size_t i = 0; i < 15; ++i) entries[e][i] = uint8_t(0x10 * (e + 1) + i);
    return entries;
}

}  // namespace

// Returns the builder and not its bytes, so a caller can still work on it before calling bytes();
// testConfiguration gives the finished bytes.
ConfigBuilder testConfigurationBuilder() {
    Bytes info = chunk::info(80, 24);
    // Bytes 4 to 17 become 0xA4 to 0xB1, a different value at each offset.
    for (size_t i = 4; i < 18; ++i) info[i] = uint8_t(0xA0 + i);  // passed through
    setWord(info, 20, 0x1234);
    // The two patterns cover both row layouts: one byte a row here, and two bytes a row with four
    // clear padding bits for the width of 12 below.
    const chunk::Pattern checker{8, 8, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
    const chunk::Pattern bars{4, 12, {0xF0, 0xF0, 0x0F, 0x00, 0xFF, 0xF0, 0x00, 0x00}};
    ConfigBuilder builder;
    builder.chunk(TAG_INFO, info)
        .chunk(TAG_MODE_MAIN, chunk::mode(0x10, 0x04, 350, 350 * 128))
        .chunk(TAG_MODE_ALT, chunk::mode(0x12, 0x04, 480, 480 * 128))
        .chunk(TAG_FONT, chunk::font(256, 14, TEST_FONT_FILE))
        .chunk(TAG_FG_COLORS, chunk::foreground(TEST_FOREGROUND))
        .chunk(TAG_BG_COLORS, chunk::background(TEST_BACKGROUND))
        .chunk(TAG_PALETTE, chunk::palette(TEST_PALETTE))
        .chunk(TAG_DEVICE, deviceTemplate())
        .chunk(TAG_PATTERNS, chunk::patterns({checker, bars}))
        .chunk(TAG_DEVICE_BYTES, chunk::deviceBytes({1, 2, 3, 4, 5}))
        .chunk(TAG_DEVICE_ENTRIES, chunk::deviceEntries(testEntries()))
        .chunk(TAG_AUX_PAIRS, testAux(20))
        .chunk(TAG_AUX_TABLE, testAux(32));
    return builder;
}

Bytes testConfiguration() { return testConfigurationBuilder().bytes(); }

Bytes testFont(uint16_t glyphHeight, uint16_t glyphCount) {
    // The cast comes before the multiplication because two uint16_t values would be multiplied as
    // int, which can overflow.
    Bytes glyphs(size_t(glyphHeight) * glyphCount);
    // Glyphs lie one after another with a byte for each row; row 2 of glyph 3 holds 3 * 7 + 2 * 13
    // + 1 = 48.
    for (size_t g = 0; g < glyphCount; ++g)
        for (size_t r = 0; r < glyphHeight; ++r)
            glyphs[g * glyphHeight + r] = uint8_t(g * 7 + r * 13 + 1);
    return glyphs;
}

}  // namespace tools
