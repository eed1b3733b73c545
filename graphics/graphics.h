// Graphics device object, drawing primitives, pattern fill, rendering and relays.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

constexpr uint16_t DEVICE_OBJECT_KIND = 0x27;
constexpr uint16_t DEVICE_OBJECT_BYTES = 0x124;
constexpr uint16_t DEVICE_ENTRY_BYTES = 15;
constexpr uint16_t MAX_PATTERNS = 12;
constexpr uint16_t PATTERN_HEAD_BYTES = 52;
constexpr uint16_t PATTERN_RECORD_BYTES = 16;
constexpr uint16_t GRAPHIC_PARAMS_OFFSET = 0x15;

// GraphicsDevice offsets.
constexpr uint16_t DEVICE_PATTERN_RECORDS = 0x010;
constexpr uint16_t DEVICE_BYTE_TABLE_LENGTH = 0x100;
constexpr uint16_t DEVICE_BYTE_TABLE = 0x102;
constexpr uint16_t DEVICE_ENTRY_COUNT = 0x106;
constexpr uint16_t DEVICE_ENTRY_TABLE = 0x108;
constexpr uint16_t DEVICE_PRIMITIVES = 0x10C;

// PatternRecord offsets.
constexpr uint16_t PATTERN_HEIGHT = 0;
constexpr uint16_t PATTERN_WIDTH = 2;
constexpr uint16_t PATTERN_BITS = 8;
constexpr uint16_t PATTERN_START_ROW = 12;
constexpr uint16_t PATTERN_START_COLUMN = 14;

int16_t CfgBuildDevice(FarPtr result);
void GfxPresetRegisters();

// ---- Shared by the primitives -------------------------------------------------------------

// Indexed by a pixel's bit position in its byte, 0 = leftmost (the most significant bit).
// LEFT: from that pixel to the end of the byte; RIGHT: from the byte's start to the pixel.
inline constexpr uint8_t LEFT_EDGE_MASKS[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
inline constexpr uint8_t RIGHT_EDGE_MASKS[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

// The screen the primitives address: 1024 columns by 1024 lines, two banks.
constexpr uint16_t SCREEN_PIXELS = 1024;

// The one way a primitive changes part of a byte: Bit Mask := mask, a read that loads the
// latches, then the colour written in write mode 2, so unmasked pixels keep their values.
void GfxMaskedWrite(uint16_t offset, uint8_t mask, uint8_t colour);

// Selects the bank of line y and records it in drv.line.firstLineBank; returns the window
// offset of the line's first byte. Both come from the one product y x 128.
uint16_t GfxSelectLine(uint16_t y);

// startByte, startBit, endByte and endBit of drv.span for columns x to x + width - 1.
void GfxSpanColumns(uint16_t x, uint16_t width);

// Calls outside the screen draw nothing outside it: a start past 1023 or an extent of zero
// or less (read as a signed word) draws nothing, and an extent that runs past the screen's
// last column or line is cut at it. False when nothing is left to draw.
bool GfxClipExtent(uint16_t start, uint16_t& extent);

// The pattern fill's steps (working variables in drv.pattern).
uint8_t GfxPatternFetch();
void GfxPatternPut(uint8_t group);
void GfxPatternNextRow();
void GfxPatternNarrow();
void GfxPatternPair();
void GfxPatternWide();
