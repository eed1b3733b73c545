// What both session players (the bench's run and the DOS host) share: the rule of which
// entries a session may call while the driver is closed, the words a call pushes, the lines
// the results print, the graphic object a DrawGraphic line makes, and the kind of cause a
// failed open reports. Freestanding.
#pragma once
#include <cstdint>

#include "formats/session_entries.h"
#include "formats/session_line.h"
#include "formats/text_builder.h"
#include "hw/far_ptr.h"

namespace formats {

// GetInfo's buffer, which the player supplies.
constexpr uint16_t SCREEN_INFO_BYTES = 22;
// The graphic object the player makes for DrawGraphic: up to the end of its parameter
// record, with graphicData (the display list, or null) at GRAPHIC_DATA_AT.
constexpr uint16_t GRAPHIC_OBJECT_BYTES = 0x15 + 12;
constexpr uint16_t GRAPHIC_DATA_AT = 0x15 + 8;

// One argument as a player holds it: a word, a far pointer, or bytes to hand over in host
// memory.
struct CallArg {
    ArgKind kind = ArgKind::WORD;
    uint32_t value = 0;              // WORD: the word; POINTER: segment << 16 | offset
    const uint8_t* bytes = nullptr;  // BYTES
    uint32_t length = 0;
};

// The host memory a call's pointers point at, which each player keeps its own way. Each
// function is handed context.
struct CallMemory {
    void* context = nullptr;
    // Where bytes lie in host memory for the length of the call, placed there if need be.
    FarPtr (*place)(void* context, const uint8_t* bytes, uint32_t length) = nullptr;
    // GetInfo's buffer (SCREEN_INFO_BYTES) and TextFit's word, for the entry to fill.
    FarPtr (*screenInfo)(void* context) = nullptr;
    FarPtr (*fitWord)(void* context) = nullptr;
};

constexpr uint16_t CALL_MAX_WORDS = 2 * READER_MAX_ARGS + 2;

// The words a call pushes, in push order, into words; returns how many. A word goes as it is,
// a pointer or bytes as segment then offset; GetInfo pushes its buffer alone, TextFit its word
// after the rest. Arguments past READER_MAX_ARGS are not pushed. DrawGraphic is handed a
// graphic object instead (graphicObject).
uint16_t callWords(const EntryRow& entry, const CallArg* args, uint16_t count,
                   const CallMemory& memory, uint16_t (&words)[CALL_MAX_WORDS]);

// DrawGraphic's object: zeroed, with graphicData pointing at the display list's bytes (count
// word, then items) when the list has items, null when it has none.
void graphicObject(uint8_t (&object)[GRAPHIC_OBJECT_BYTES], const uint8_t* list, uint32_t listBytes,
                   const CallMemory& memory);

// Follows a session's calls in order: it starts opened, Close closes, Open opens.
class OpenState {
   public:
    // Whether the call may come now, with the reason ("expected ...") in why when not; the
    // state moves on either way.
    bool allows(const EntryRow& entry, TextBuilder& why);

   private:
    bool open_ = true;
};

// What a call's result prints, without the newline ("TextWidth = 4"); false for an entry
// whose result is not printed. fitWord: TextFit's word; screenInfo: GetInfo's buffer.
bool resultLine(TextBuilder& out, const EntryRow& entry, uint32_t result, uint16_t fitWord,
                const uint8_t* screenInfo);

// The kind of cause a nonzero DrvOpen status stands for ("font", "memory for the graphics
// device", ...), from the status and the host service that failed during the open, if one
// did (failedOffset, meaningful when serviceFailed).
const char* openStatusMeaning(int16_t status, bool serviceFailed, uint16_t failedOffset);

}  // namespace formats
