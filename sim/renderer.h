// The bench's display lists: what a graphic object's graphicData points at, a short byte
// stream of drawing items that the renderer turns into calls of the device's primitives.
//
//   u16 itemBytes     number of item bytes that follow
//   items             one opcode byte each, then its argument words (little-endian)
//
// Opcodes and their words (the primitives' own arguments, in their order):
//   DL_NOP         0x00  -                                     GfxNop
//   DL_SPAN        0x01  x y width colour                      GfxFillSpan
//   DL_RECT        0x02  x y width height colour               GfxFillRect
//   DL_LINE        0x03  x1 y1 x2 y2 colour (signed endpoints) GfxDrawLine
//   DL_VLINE       0x04  x y length colour                     GfxDrawVLine
//   DL_PATTERN     0x05  index x y width height colour         GfxPatternFill with the record
//                                                              as it stands
//   DL_PATTERN_AT  0x06  index x y width height colour row col the same, after writing row and
//                                                              col into startRow/startColumn
// The text form (sessions, tools) writes one item per ';' or line:
//   span x y w c; rect x y w h c; line x1 y1 x2 y2 c; vline x y len c;
//   pattern i x y w h c [row col]; nop
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

constexpr uint8_t DL_NOP = 0x00;
constexpr uint8_t DL_SPAN = 0x01;
constexpr uint8_t DL_RECT = 0x02;
constexpr uint8_t DL_LINE = 0x03;
constexpr uint8_t DL_VLINE = 0x04;
constexpr uint8_t DL_PATTERN = 0x05;
constexpr uint8_t DL_PATTERN_AT = 0x06;
constexpr uint8_t DL_OPCODE_COUNT = 7;

// The renderer's result for a list it cannot read; it then draws nothing.
constexpr uint16_t RENDER_BAD_LIST = 0xFFFF;

// Argument words of an opcode's item, or -1 for an opcode that does not exist.
int displayItemWords(uint8_t opcode);

struct DisplayItem {
    uint8_t opcode = DL_NOP;
    std::vector<uint16_t> words;
};

// Appends items to a list under construction, as the text form would write them.
class DisplayListWriter {
public:
    DisplayListWriter& item(uint8_t opcode, std::vector<uint16_t> words);
    DisplayListWriter& span(int x, int y, int width, int colour);
    DisplayListWriter& rect(int x, int y, int width, int height, int colour);
    DisplayListWriter& line(int x1, int y1, int x2, int y2, int colour);
    DisplayListWriter& vline(int x, int y, int length, int colour);
    DisplayListWriter& pattern(int index, int x, int y, int width, int height, int colour);
    DisplayListWriter& patternAt(int index, int x, int y, int width, int height, int colour,
                                 int startRow, int startColumn);
    DisplayListWriter& nop();
    // The whole list: the item byte count, then the items.
    std::vector<uint8_t> bytes() const;

private:
    std::vector<uint8_t> items_;
};

// Splits the items of a whole list (with its count word); false with a message naming the
// item and what was expected when it is cut short or holds an unknown opcode.
bool decodeDisplayList(const std::vector<uint8_t>& bytes, std::vector<DisplayItem>& items,
                       std::string& error);

// The text form to bytes. Numbers are decimal, 0x hexadecimal, or negative decimal (for
// line endpoints and deliberate out-of-range calls); each must fit a 16-bit word.
// error: "item N ('TEXT'): expected ...".
bool parseDisplayList(const std::string& text, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace sim
