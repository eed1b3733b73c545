// The session reader of the DOS host: one line of a session file into the entry call it
// stands for, with the same grammar as the command line's session files. Freestanding (no
// library, no heap), so that the 16-bit host and a native test build compile the same code;
// the caller owns every buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/run/session_entry_table.h"

namespace dos {

using ResultKind = session_table::EntryResult;
using EntryRow = session_table::EntryRow;
using session_table::SLOT_CLOSE;
using session_table::SLOT_OPEN;
constexpr uint16_t SLOT_GET_INFO = 0;
constexpr uint16_t SLOT_TEXT_FIT = 13;
constexpr uint16_t SLOT_DRAW_GRAPHIC = 17;

const EntryRow* entryRows(uint16_t& count);
// The row for a name as written, with or without the Drv prefix; null when there is none.
const EntryRow* findEntry(const char* name, uint16_t length);
// Entries that touch no screen state and may be called while the driver is closed.
bool callableClosed(const EntryRow& entry);

enum class ArgKind : uint8_t { WORD, POINTER, BYTES };

struct ReaderArg {
    ArgKind kind = ArgKind::WORD;
    uint32_t value = 0;        // WORD: the word; POINTER: segment << 16 | offset
    uint16_t bytesAt = 0;      // BYTES: where in ReaderCall::bytes
    uint16_t bytesLength = 0;  // BYTES: how many
};

constexpr uint16_t READER_MAX_ARGS = 8;

struct ReaderCall {
    const EntryRow* entry = nullptr;  // null: a blank or comment line
    ReaderArg args[READER_MAX_ARGS];  // in push order, strings standing for length and pointer
    uint16_t argCount = 0;
    // DrawGraphic: the display list's bytes (count word, then items) in bytes[0..listBytes);
    // listBytes is 0 when the line gives no items (graphicData stays null).
    uint16_t listBytes = 0;
    // A display list that does not read: the line names its entry, and the error is the
    // list's (which the command line reports after every line has parsed).
    bool listFailed = false;
    uint8_t* bytes = nullptr;  // storage for string bytes and the display list
    uint16_t bytesCapacity = 0;
};

// Reads one line (its newline taken off; a trailing CR is dropped here). False with the reason
// ("expected ...") in error, always NUL-terminated. The display list is checked here too, as
// the command line checks it before playing: its errors read "item N ('TEXT'): expected ...".
bool readSessionLine(const char* line, uint16_t length, ReaderCall& call, char* error,
                     uint16_t errorCapacity);

// The display list's text form into bytes (count word, then items); false with the reason.
bool parseDisplayListText(const char* text, uint16_t length, uint8_t* bytes, uint16_t capacity,
                          uint16_t& used, char* error, uint16_t errorCapacity);

// A bounded NUL-terminated text under construction: what the reader and the host format with.
class TextBuilder {
   public:
    TextBuilder(char* buffer, uint16_t capacity) : buffer_(buffer), capacity_(capacity) {
        if (capacity_ > 0) buffer_[0] = 0;
    }
    TextBuilder& text(const char* s);
    TextBuilder& bytes(const char* s, uint16_t length);
    TextBuilder& character(char c);
    TextBuilder& unsignedDecimal(uint32_t value);
    TextBuilder& signedDecimal(int32_t value);
    TextBuilder& hex(uint32_t value, uint16_t digits);  // upper case, zero-padded
    uint16_t length() const { return length_; }
    // Whether something did not fit (the text is cut there).
    bool truncated() const { return truncated_; }
    const char* str() const { return buffer_; }

   private:
    char* buffer_;
    uint16_t capacity_;
    uint16_t length_ = 0;
    bool truncated_ = false;
};

}  // namespace dos
