// The driver's far procedures: the 26 slots of the entry table and the six primitives of
// the graphics device. One list, read by the entry table, the bench's loader, the 16-bit
// image's thunks and the session readers (formats/session_entries.h).
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

// The entry table, one row a slot: the slot, the name a session calls it by, the routine, the
// argument words the routine removes from the stack, the session's parameters (one letter
// each: w word, s signed word, p far pointer, t text, a string standing for its byte length
// and its far pointer or the two written out, d display list), what the session prints of its
// result, and when a session may call it: OPEN only while the driver is open, CLOSED also
// while it is closed (it touches no screen state), ALIAS never by name (the slot repeats an
// earlier slot's routine). Y is called as Y(X, columns...), so that each view below passes
// on the columns it keeps.
#define VGACELL_ENTRY_TABLE(Y, X)                                       \
    Y(X, 0, GetInfo, DrvGetInfo, 2, "", SCREEN_INFO, OPEN)              \
    Y(X, 1, Open, DrvOpen, 7, "", WORD, OPEN)                           \
    Y(X, 2, Close, DrvClose, 0, "", WORD, OPEN)                         \
    Y(X, 3, InvalidateBlanks, DrvInvalidateBlanks, 0, "", WORD, OPEN)   \
    Y(X, 4, ReportTwo, DrvReportTwo, 0, "", WORD, CLOSED)               \
    Y(X, 5, SetPosition, DrvSetPosition, 2, "ww", NONE, OPEN)           \
    Y(X, 6, WriteText, DrvWriteText, 4, "tw", NONE, OPEN)               \
    Y(X, 7, WriteField, DrvWriteField, 6, "twsw", NONE, OPEN)           \
    Y(X, 8, SetBackground, DrvSetBackground, 3, "www", NONE, OPEN)      \
    Y(X, 9, FillBlank, DrvFillBlank, 3, "www", NONE, OPEN)              \
    Y(X, 10, Erase, DrvErase, 2, "ww", NONE, OPEN)                      \
    Y(X, 11, MoveBlock, DrvMoveBlock, 4, "wwww", NONE, OPEN)            \
    Y(X, 12, TextWidth, DrvTextWidth, 3, "t", WORD, OPEN)               \
    Y(X, 13, TextFit, DrvTextFit, 6, "tw", FIT, OPEN)                   \
    Y(X, 14, CursorOff, DrvCursorOff, 0, "", NONE, OPEN)                \
    Y(X, 15, CursorOn, DrvCursorOn, 0, "", NONE, OPEN)                  \
    Y(X, 16, CursorShape, DrvCursorShape, 2, "ww", NONE, OPEN)          \
    Y(X, 17, DrawGraphic, DrvDrawGraphic, 2, "d", WORD, OPEN)           \
    Y(X, 18, Relay68, DrvRelay68, 3, "www", DOUBLE_WORD, OPEN)          \
    Y(X, 19, SetPositionAgain, DrvSetPosition, 2, "ww", NONE, ALIAS)    \
    Y(X, 20, Relay64, DrvRelay64, 2, "ww", DOUBLE_WORD, OPEN)           \
    Y(X, 21, ReturnZero, DrvReturnZero, 0, "", WORD, CLOSED)            \
    Y(X, 22, Nop, DrvNop, 0, "", NONE, CLOSED)                          \
    Y(X, 23, SetRelayContext, DrvSetRelayContext, 2, "p", WORD, CLOSED) \
    Y(X, 24, Relay6C, DrvRelay6C, 6, "wwwwww", DOUBLE_WORD, OPEN)       \
    Y(X, 25, Nop2, DrvNop2, 2, "ww", NONE, CLOSED)

#define VGACELL_ENTRY_ROUTINE_(X, slot, name, routine, words, params, result, when) \
    X(slot, routine, words)
#define VGACELL_DRIVER_ENTRIES(X) VGACELL_ENTRY_TABLE(VGACELL_ENTRY_ROUTINE_, X)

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

// The slot of each entry and of each primitive, by name: entry_slot::WriteText,
// primitive_slot::GfxFillRect.
#define VGACELL_ENTRY_SLOT_(X, slot, name, routine, words, params, result, when) name = slot,
#define VGACELL_PRIMITIVE_SLOT_(slot, routine, words) routine = slot,
namespace entry_slot {
enum : uint16_t { VGACELL_ENTRY_TABLE(VGACELL_ENTRY_SLOT_, ) };
}
namespace primitive_slot {
enum : uint16_t { VGACELL_PRIMITIVES(VGACELL_PRIMITIVE_SLOT_) };
}
#undef VGACELL_ENTRY_SLOT_
#undef VGACELL_PRIMITIVE_SLOT_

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
