// Session files: one driver entry call per line, with its arguments as the host pushes them.
// This reader is the one both hosts use (the command line's and the DOS host's): it reads one
// line into the call it stands for, with no library and no heap; the caller owns every buffer.
//
//   ENTRY ARG...   # comment
//
// ENTRY is a name of formats/session_entries.h, with or without its Drv prefix. Numbers follow
// formats/numbers.h; a far pointer is SEG:OFF in hex; a string is "..." with the escapes \xHH,
// \\ and \" and stands for a far pointer to its bytes (and, as a text, for its length first).
// DrawGraphic takes the rest of the line as a display list (formats/display_list.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/session_entries.h"

namespace formats {

enum class ArgKind : uint8_t { WORD, POINTER, BYTES };

struct ReaderArg {
    ArgKind kind = ArgKind::WORD;
    uint32_t value = 0;        // WORD: the word; POINTER: segment << 16 | offset
    uint32_t bytesAt = 0;      // BYTES: where in ReaderCall::bytes
    uint32_t bytesLength = 0;  // BYTES: how many
};

constexpr uint16_t READER_MAX_ARGS = 8;

struct ReaderCall {
    const EntryRow* entry = nullptr;  // null: a blank or comment line
    ReaderArg args[READER_MAX_ARGS];  // in push order, strings standing for length and pointer
    uint16_t argCount = 0;
    // DrawGraphic: the display list's bytes (count word, then items) in bytes[0..listBytes);
    // listBytes is 0 when the line gives no items (graphicData stays null).
    uint32_t listBytes = 0;
    // DrawGraphic: where the items are written within the line.
    uint32_t listAt = 0;
    uint32_t listLength = 0;
    // A display list that does not read: the line names its entry, and the error is the
    // list's (which the command line reports after every line has parsed).
    bool listFailed = false;
    uint8_t* bytes = nullptr;  // storage for string bytes and the display list
    uint32_t bytesCapacity = 0;
};

// Reads one line (its newline taken off; a trailing CR is dropped here). False with the reason
// ("expected ...") in error, always NUL-terminated. The display list is checked here too, as
// the command line checks it before playing: its errors read "item N ('TEXT'): expected ...".
bool readSessionLine(const char* line, uint32_t length, ReaderCall& call, char* error,
                     uint16_t errorCapacity);

}  // namespace formats
