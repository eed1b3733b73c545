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
