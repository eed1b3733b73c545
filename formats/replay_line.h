// The adapter replay's operations, one a line, for `vga replay` and the DOS host's /REPLAY:
// `outb PORT VALUE`, `outw PORT VALUE`, `inb PORT`, `rb SEG:OFF`, `wb SEG:OFF VALUE`,
// `bios setmode M`, `bios getmode`, `bios palette REG VALUE`; numbers as formats/numbers.h
// reads them (none negative), SEG:OFF hex with an optional 0x on each half; '#' starts a
// comment. Freestanding.
#pragma once
#include <cstdint>

namespace formats {

enum class ReplayKind : uint8_t {
    OUT_BYTE,
    OUT_WORD,
    IN_BYTE,
    READ_BYTE,
    WRITE_BYTE,
    SET_MODE,
    GET_MODE,
    PALETTE
};

struct ReplayOperation {
    ReplayKind kind = ReplayKind::OUT_BYTE;
    uint32_t address = 0;        // port, linear address (wrapped at 1 MB), or palette register
    uint32_t value = 0;          // byte or word written; the mode for SET_MODE
    const char* text = nullptr;  // the address as written, within the line
    uint16_t textLength = 0;
};

// False with the reason ("expected ...") in error; true with blank set for a line that holds
// no operation.
bool readReplayLine(const char* line, uint16_t length, ReplayOperation& operation, bool& blank,
                    char* error, uint16_t errorCapacity);

}  // namespace formats
