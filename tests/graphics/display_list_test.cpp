// The display list's text form and bytes: what the session player and the renderer share.
#include <gtest/gtest.h>

#include "sim/renderer.h"

namespace {

using sim::DisplayItem;

// Reports a refused list as a test failure but still returns, so callers check the size before
// they index the items.
std::vector<DisplayItem> decoded(const std::vector<uint8_t>& bytes) {
    std::vector<DisplayItem> items;
    std::string error;
    EXPECT_TRUE(sim::decodeDisplayList(bytes, items, error)) << error;
    return items;
}

// Covers the text rules together: semicolons and newlines both end an item, empty items are
// skipped, and hex is accepted. A negative number is stored as its 16-bit two's complement, so -1
// becomes 0xFFFF. The pattern item picks its opcode by how many numbers it has: six give
// DL_PATTERN, eight give DL_PATTERN_AT.
TEST(DisplayListText, EveryItemBecomesItsOpcodeAndWords) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(sim::parseDisplayList(
        "span 1 2 3 4; rect 0x10 2 3 4 5\nline -1 0 1023 767 15;vline 7 8 9 10;"
        " pattern 2 1 2 3 4 5 ; pattern 11 1 2 3 4 5 6 7; nop;;",
        bytes, error))
        << error;
    const std::vector<DisplayItem> items = decoded(bytes);
    const std::vector<std::pair<uint8_t, std::vector<uint16_t>>> expected = {
        {sim::DL_SPAN, {1, 2, 3, 4}},
        {sim::DL_RECT, {16, 2, 3, 4, 5}},
        {sim::DL_LINE, {0xFFFF, 0, 1023, 767, 15}},
        {sim::DL_VLINE, {7, 8, 9, 10}},
        {sim::DL_PATTERN, {2, 1, 2, 3, 4, 5}},
        {sim::DL_PATTERN_AT, {11, 1, 2, 3, 4, 5, 6, 7}},
        {sim::DL_NOP, {}},
    };
    // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].opcode, expected[i].first) << "item " << i;
        EXPECT_EQ(items[i].words, expected[i].second) << "item " << i;
    }
}

TEST(DisplayListText, BytesAreTheDocumentedLayout) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(sim::parseDisplayList("rect 0 0 8 8 9; line 0 0 5 5 3", bytes, error));
    // The count word 0x0016 is 22 and leaves out its own two bytes: each item is an opcode byte
    // and five little-endian words, 11 bytes.
    const std::vector<uint8_t> expected = {0x16, 0x00, 0x02, 0, 0, 0, 0, 8, 0, 8, 0, 9,
                                           0,    0x03, 0,    0, 0, 0, 5, 0, 5, 0, 3, 0};
    EXPECT_EQ(bytes, expected);
    // The writer and the text parser must agree byte for byte.
    EXPECT_EQ(bytes, sim::DisplayListWriter().rect(0, 0, 8, 8, 9).line(0, 0, 5, 5, 3).bytes());
}

TEST(DisplayListText, BadItemsNameTheItemAndWhatWasExpected) {
    // Each message is matched as a part of the error. Items are numbered from 1, numbers must fit
    // a word, so 70000 is refused, and seven numbers fit neither pattern form.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"rect 0 0 8 8", "item 1 ('rect 0 0 8 8'): expected 'rect x y width height colour'"},
        {"span 0 0 8 1; circle 1 2 3", "item 2 ('circle 1 2 3'): expected an item"},
        {"line 0 0 x 1 2", "item 1 ('line 0 0 x 1 2'): expected a number"},
        {"span 0 0 70000 1", "expected a number"},
        {"pattern 1 2 3 4 5 6 7", "expected 'pattern index x y width height colour [row column]'"},
        {"nop 1", "expected 'nop' without numbers"},
    };
    for (const auto& [text, message] : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(sim::parseDisplayList(text, bytes, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << " gave: " << error;
    }
}

// The count is one word: items of 65535 bytes make a list, one byte more would wrap the
// count and have the renderer draw a part of the list.
TEST(DisplayListText, ListLongerThanItsCountWordHoldsIsRefused) {
    std::string text;
    for (int i = 0; i < 5957; ++i) text += "rect 0 0 8 8 9;";  // 11 bytes each: 65527
    // A nop is its opcode byte alone, so eight of them bring 65527 to exactly 65535.
    for (int i = 0; i < 8; ++i) text += "nop;";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(sim::parseDisplayList(text, bytes, error)) << error;
    EXPECT_EQ(bytes.size(), 2u + 65535);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 65535);
    // The text already ends in a semicolon, so this nop is item 5957 + 8 + 1 = 5966 and makes
    // 65536 bytes.
    EXPECT_FALSE(sim::parseDisplayList(text + "nop", bytes, error));
    EXPECT_NE(
        error.find("item 5966 ('nop'): the items would take 65536 bytes, more than the 65535"),
        std::string::npos)
        << error;
}

TEST(DisplayListBytes, DecodeRefusesListsItCannotRead) {
    // In turn: half a count word, a count of 9 with three bytes behind it, an opcode past the last
    // one, and an item that has one of its four words.
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {{0x05}, "expected the item byte count"},
        {{0x09, 0x00, 0x01, 0, 0}, "runs past the list"},
        {{0x01, 0x00, 0x07}, "expected an opcode 0 to 6, found 7"},
        {{0x03, 0x00, 0x01, 0, 0}, "expected 4 words, the list ends first"},
    };
    for (const auto& [bytes, message] : cases) {
        std::vector<DisplayItem> items;
        std::string error;
        EXPECT_FALSE(sim::decodeDisplayList(bytes, items, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
    // A count of zero is a valid list with no items, not an error.
    EXPECT_TRUE(decoded({0x00, 0x00}).empty());
}

}  // namespace
