// The driver's records and its one global, the DriverState, grouped by the subsystem that
// owns each member. The state is the driver's own memory; records that the host sees
// (ScreenInfo, ModeDescriptor, FontDescriptor, PaletteRequest) keep their byte layout so
// that they can be filled through far pointers and copied out unchanged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hw/far_ptr.h"

// ---- Configuration records --------------------------------------------------------------

struct ScreenInfo {
    uint16_t textColumns;
    uint16_t lastTextRow;
    uint8_t passed4[14];
    uint16_t deviceEntrySize;  // computed: 0xAC + 6 x device entry count
    uint16_t passed20;
};
constexpr uint16_t SCREEN_INFO_BYTES = 22;
static_assert(sizeof(ScreenInfo) == SCREEN_INFO_BYTES);

struct ModeDescriptor {
    uint16_t recordLength;
    uint8_t biosMode;
    uint8_t modeFlags;
    uint16_t passed4;
    uint16_t passed6;
    uint16_t passed8;
    uint16_t lineCount;
    uint16_t reserved;  // neither written by a query nor read
};
static_assert(sizeof(ModeDescriptor) == 14 && offsetof(ModeDescriptor, lineCount) == 10);

constexpr uint16_t MODE_EXTRA_BYTES = 10;

struct FontDescriptor {
    uint16_t passed0;
    uint16_t glyphCount;
    uint16_t passed4;
    uint16_t glyphHeight;
    FarPtr glyphs;
    uint16_t passed12;
    char fontFile[13];
};
constexpr uint16_t FONT_DESCRIPTOR_BYTES = 27;
static_assert(offsetof(FontDescriptor, glyphs) == 8 && offsetof(FontDescriptor, fontFile) == 14);

// ---- Display hardware -------------------------------------------------------------------

struct PaletteRequest {
    uint16_t byteLength;  // values = byteLength / 2 - 3
    uint16_t unused;
    uint16_t firstRegister;
    uint16_t values[16];
};
constexpr uint16_t PALETTE_REQUEST_BYTES = 38;
static_assert(sizeof(PaletteRequest) == PALETTE_REQUEST_BYTES);

// ---- Text screen ------------------------------------------------------------------------

struct CursorState {
    uint16_t cursorShapeSpare;
    uint16_t cursorShape;
    uint16_t cursorStart;  // first cursor line x LINE_BYTES
    uint16_t cursorLines;
    uint8_t cursorShown;  // CELL_CURSOR while shown, 0 while hidden
    uint16_t cursorCell;
    uint16_t cursorOffset;
    uint8_t cursorBank;
};

struct TextPosition {
    uint16_t cellIndex;
    uint16_t anchorCell;
    uint16_t videoOffset;
    uint8_t videoBank;
    uint16_t textRow;
};

// ---- Configuration bookkeeping ----------------------------------------------------------

struct CfgBlockRecord {
    FarPtr address;
    uint32_t size;
};
struct CfgObjectRecord {
    uint32_t handle;
    uint16_t size;
};
constexpr uint16_t CFG_BLOCK_CAPACITY = 3;
constexpr uint16_t CFG_OBJECT_CAPACITY = 1;

struct ConfigState {
    uint16_t cfgOpen;
    FarPtr cfgBase;
    CfgBlockRecord cfgBlocks[CFG_BLOCK_CAPACITY];
    FarPtr cfgCursor;
    CfgObjectRecord cfgObjects[CFG_OBJECT_CAPACITY];
    uint16_t cfgBlockCount;
    uint16_t cfgObjectCount;
};

// Values of the font load that the host fills by address.
constexpr uint16_t FONT_PATH_BYTES = 174;
struct FontLoadScratch {
    char path[FONT_PATH_BYTES];
    uint32_t fileVariable;
    uint16_t readCount;
};

// Values of the open sequence that the queries fill by address.
struct OpenScratch {
    uint8_t modeExtra[MODE_EXTRA_BYTES];
    uint8_t foregroundColors[32];
    uint8_t backgroundColors[4];
};

// ---- Graphics device working variables --------------------------------------------------

struct SpanVariables {
    uint8_t startBit;
    uint8_t startByte;
    uint8_t endBit;
    uint8_t endByte;
    uint16_t byteDistance;
};

struct LineVariables {
    uint8_t firstLineBank;
    int16_t diagonalIncrement;
    int16_t straightIncrement;
    int16_t rowStep;
    int16_t columnStep;
};

struct PatternVariables {
    uint8_t fetchCount;
    uint8_t sourceBit;
    FarPtr sourcePointer;
    uint16_t bitmapBase;
    uint16_t rowBase;
    uint16_t tileWidth;
    int16_t bitsLeft;
    uint16_t rowStride;
    uint16_t rowLast;
    uint16_t tileHeight;
    uint16_t tileRow;
    uint16_t tileColumn;
    FarPtr destPointer;
    uint16_t destRowBase;
    uint16_t rowsLeft;
    uint8_t destStartBit;
    uint8_t destBit;
    uint16_t widthLeft;
    uint16_t fillWidth;
    uint16_t fillColor;
    uint8_t padBits;
};

constexpr uint16_t GRAPHIC_PARAMS_BYTES = 12;

// ---- The state ---------------------------------------------------------------------------

struct DriverState {
    // The data segment opens with these two words; no routine reads them.
    uint16_t dataSignature = 0x010C;
    uint16_t dataZero = 0;

    // Driver frame.
    int16_t deviceHandle = 0;
    uint16_t clearLength = 0;
    FarPtr hostServices = {};
    uint32_t deviceObject = 0;
    FarPtr relayContext = {};
    ScreenInfo screenInfo = {};
    uint32_t deviceSecondArgument = 0;  // passed to HostOpenDevice, never set

    // Display hardware.
    ModeDescriptor savedMode = {};
    ModeDescriptor screenMode = {};
    PaletteRequest screenPalette = {PALETTE_REQUEST_BYTES, 0, 0, {}};
    PaletteRequest blankPalette = {PALETTE_REQUEST_BYTES, 0, 0, {}};
    uint16_t videoSegment = 0;

    // Text screen and font.
    CursorState cursor = {};
    TextPosition position = {};
    FarPtr cellBlock = {};
    uint16_t rowBytes = 0;
    FontDescriptor font = {};

    // Configuration.
    ConfigState config = {};
    FontLoadScratch fontLoad = {};
    OpenScratch open = {};

    // Graphics device.
    SpanVariables span = {};
    LineVariables line = {};
    PatternVariables pattern = {};
    uint8_t graphicParams[GRAPHIC_PARAMS_BYTES] = {};
};

// The one global. In the image it is the data segment; on the bench the modelled data
// segment is backed by it, so far pointers into it work for the host as on DOS.
extern DriverState drv;
