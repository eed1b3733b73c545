// The driver's far procedures: the 26 slots of the entry table and the six primitives of
// the graphics device. One list, read by the entry table, the bench's loader and the
// 16-bit image's thunks; each row gives the slot, the routine and the argument words the
// routine removes from the stack.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

#define VGACELL_DRIVER_ENTRIES(X) \
    X(0, DrvGetInfo, 2)           \
    X(1, DrvOpen, 7)              \
    X(2, DrvClose, 0)             \
    X(3, DrvInvalidateBlanks, 0)  \
    X(4, DrvReportTwo, 0)         \
    X(5, DrvSetPosition, 2)       \
    X(6, DrvWriteText, 4)         \
    X(7, DrvWriteField, 6)        \
    X(8, DrvSetBackground, 3)     \
    X(9, DrvFillBlank, 3)         \
    X(10, DrvErase, 2)            \
    X(11, DrvMoveBlock, 4)        \
    X(12, DrvTextWidth, 3)        \
    X(13, DrvTextFit, 6)          \
    X(14, DrvCursorOff, 0)        \
    X(15, DrvCursorOn, 0)         \
    X(16, DrvCursorShape, 2)      \
    X(17, DrvDrawGraphic, 2)      \
    X(18, DrvRelay68, 3)          \
    X(19, DrvSetPosition, 2)      \
    X(20, DrvRelay64, 2)          \
    X(21, DrvReturnZero, 0)       \
    X(22, DrvNop, 0)              \
    X(23, DrvSetRelayContext, 2)  \
    X(24, DrvRelay6C, 6)          \
    X(25, DrvNop2, 2)

// The primitives in the order of the device object's primitive slots 1 to 6.
#define VGACELL_PRIMITIVES(X) \
    X(0, GfxFillSpan, 4)      \
    X(1, GfxFillRect, 5)      \
    X(2, GfxDrawLine, 5)      \
    X(3, GfxDrawVLine, 4)     \
    X(4, GfxPatternFill, 7)   \
    X(5, GfxNop, 0)

constexpr uint16_t ENTRY_COUNT = 26;
constexpr uint16_t PRIMITIVE_COUNT = 6;
// Procedure ids for hw::procedureAddress: entry slots 0-25, then the primitives.
constexpr uint16_t PROC_ENTRY_BASE = 0;
constexpr uint16_t PROC_PRIMITIVE_BASE = ENTRY_COUNT;
constexpr uint16_t PROC_COUNT = ENTRY_COUNT + PRIMITIVE_COUNT;

// Entry table layout in the image.
constexpr uint16_t ENTRY_TABLE_BYTES = ENTRY_COUNT * 4;  // 0x68
constexpr uint16_t DATA_SEGMENT_WORD_OFFSET = 0x68;

// ---- Entries (arguments in push order) ---------------------------------------------------

void DrvGetInfo(FarPtr buffer);
uint16_t DrvOpen(FarPtr services, uint32_t resource, uint16_t ignored1, uint16_t ignored2,
                 uint16_t ignored3);
uint16_t DrvClose();
uint16_t DrvInvalidateBlanks();
uint16_t DrvReportTwo();
void DrvSetPosition(uint16_t column, uint16_t row);
void DrvWriteText(uint16_t length, FarPtr text, uint16_t colour);
void DrvWriteField(uint16_t length, FarPtr text, uint16_t colour, int16_t lead, uint16_t width);
void DrvSetBackground(uint16_t width, uint16_t rows, uint16_t group);
void DrvFillBlank(uint16_t width, uint16_t rows, uint16_t group);
void DrvErase(uint16_t width, uint16_t rows);
void DrvMoveBlock(uint16_t width, uint16_t rows, uint16_t column, uint16_t row);
uint16_t DrvTextWidth(uint16_t length, FarPtr text);
uint16_t DrvTextFit(uint16_t length, FarPtr text, uint16_t width, FarPtr fitBytes);
void DrvCursorOff();
void DrvCursorOn();
void DrvCursorShape(uint16_t shape, uint16_t spare);
uint16_t DrvDrawGraphic(uint32_t graphicObject);
uint32_t DrvRelay68(uint16_t w1, uint16_t w2, uint16_t w3);
uint32_t DrvRelay64(uint16_t w1, uint16_t w2);
uint16_t DrvReturnZero();
void DrvNop();
uint16_t DrvSetRelayContext(FarPtr context);
uint32_t DrvRelay6C(uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4, uint16_t w5, uint16_t w6);
void DrvNop2(uint16_t ignored1, uint16_t ignored2);

// ---- Primitives ---------------------------------------------------------------------------

void GfxFillSpan(uint16_t x, uint16_t y, uint16_t width, uint16_t colour);
void GfxFillRect(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t colour);
void GfxDrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour);
void GfxDrawVLine(uint16_t x, uint16_t y, uint16_t length, uint16_t colour);
void GfxPatternFill(uint16_t x, uint16_t y, uint16_t width, uint16_t height, FarPtr pattern,
                    uint16_t colour);
void GfxNop();
