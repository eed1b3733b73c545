// Display lists: what a graphic object's graphicData points at, a short byte stream of
// drawing items that a renderer turns into calls of the device's primitives.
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
// Numbers follow formats/numbers.h, each from -32768 to 65535. Freestanding.
#pragma once
#include <cstddef>
#include <cstdint>

namespace formats {

constexpr uint8_t DL_NOP = 0x00;
constexpr uint8_t DL_SPAN = 0x01;
constexpr uint8_t DL_RECT = 0x02;
constexpr uint8_t DL_LINE = 0x03;
constexpr uint8_t DL_VLINE = 0x04;
constexpr uint8_t DL_PATTERN = 0x05;
constexpr uint8_t DL_PATTERN_AT = 0x06;
constexpr uint8_t DL_OPCODE_COUNT = 7;

// The most item bytes a list holds: its count is one word.
constexpr size_t DL_MAX_ITEM_BYTES = 0xFFFF;
// The most words an item has.
constexpr uint16_t DL_MAX_ITEM_WORDS = 8;

// Argument words of an opcode's item, or -1 for an opcode that does not exist.
int displayItemWords(uint8_t opcode);

// The text form into bytes (count word, then items); false with the reason in error:
// "item N ('TEXT'): expected ...". A list that needs more than capacity bytes is refused, and
// so is one whose items take more than DL_MAX_ITEM_BYTES.
bool parseDisplayListText(const char* text, size_t length, uint8_t* bytes, size_t capacity,
                          size_t& used, char* error, uint16_t errorCapacity);

}  // namespace formats
