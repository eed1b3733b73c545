// Replay operations: what the one reader makes of each line (kind, address, value, the
// address as written), or the error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "formats/replay_line.h"

namespace {

// "KIND ADDRESS VALUE TEXT" in hex, "blank", or "error: ...".
std::string reading(const std::string& line) {
    formats::ReplayOperation operation;
    bool blank = false;
    char error[200];
    if (!formats::readReplayLine(line.data(), uint16_t(line.size()), operation, blank, error,
                                 sizeof error))
        return std::string("error: ") + error;
    // Returned before any field is used, since a blank line gives no operation to print.
    if (blank) return "blank";
    char text[128];
    // The kind is printed as its number, so the expected strings also fix the order of the kinds,
    // from 0 for outb to 7 for bios palette. The text is limited by its length and not by a
    // terminator. Without text the result still ends in the space before it, which is why many
    // expected strings end in one.
    std::snprintf(text, sizeof text, "%d %05X %X %.*s", int(operation.kind),
                  unsigned(operation.address), unsigned(operation.value), int(operation.textLength),
                  operation.text ? operation.text : "");
    return text;
}

// A line and the complete string that reading() must return for it.
struct Case {
    const char* line;
    const char* reads;
};

// The address is segment times 16 plus offset, kept to 20 bits: b800:ffff is B8000 + FFFF = C7FFF,
// while ffff:0010 is FFFF0 + 10 = 100000 and wraps to 00000. The text keeps the address as it was
// typed, with or without 0x. bios palette carries its register in the address field, and bios
// setmode has its mode in the value.
TEST(ReplayLine, Operations) {
    const Case cases[] = {
        {"", "blank"},
        {"   # a comment", "blank"},
        {"outb 0x3c4 2", "0 003C4 2 "},
        {"outw 0x3CE 0xFF08", "1 003CE FF08 "},
        {"inb 0x3da", "2 003DA 0 "},
        {"inb 65535", "2 0FFFF 0 "},
        {"rb a000:0010", "3 A0010 0 a000:0010"},
        {"rb 0xA000:0x10   # both halves with 0x", "3 A0010 0 0xA000:0x10"},
        {"rb ffff:0010", "3 00000 0 ffff:0010"},
        {"wb b800:ffff 255", "4 C7FFF FF b800:ffff"},
        {"bios setmode 0x92", "5 00000 92 "},
        {"bios getmode", "6 00000 0 "},
        {"bios palette 0x14 0x3f", "7 00014 3F "},
        {"\toutb\t0x3c0 \t 0x20\r", "0 003C0 20 "},
    };
    for (const Case& c : cases) EXPECT_EQ(reading(c.line), c.reads) << c.line;
}

// The messages are compared in full, so a change of wording has to be made here too. A wrong
// number of operands gives the form of the operation, as for "outb 0x3c4 2 3"; an operand that
// does not read or is out of range is quoted as typed, with what was expected. A bare "bios"
// quotes an empty word.
TEST(ReplayLine, ErrorsSayWhatWasExpected) {
    const Case cases[] = {
        {"jump 1", "error: expected an operation (outb, outw, inb, rb, wb, bios), got 'jump'"},
        {"outb 0x3c4", "error: expected 'outb PORT VALUE'"},
        {"outb 0x3c4 2 3", "error: expected 'outb PORT VALUE'"},
        {"outb 0x3c4 2 3 4 5 6 7", "error: expected 'outb PORT VALUE'"},
        {"outb 0x3c4 256", "error: expected a byte (0-0xff), got '256'"},
        {"outw 0x10000 1", "error: expected a port (0-0xffff), got '0x10000'"},
        {"outb 0x 1", "error: expected a port (0-0xffff), got '0x'"},
        {"outb 0x3g4 1", "error: expected a port (0-0xffff), got '0x3g4'"},
        {"outb 123456789 1", "error: expected a port (0-0xffff), got '123456789'"},
        {"inb", "error: expected 'inb PORT'"},
        {"rb a000", "error: expected an address SEG:OFF in hex, got 'a000'"},
        {"rb a0000:0000", "error: expected an address SEG:OFF in hex, got 'a0000:0000'"},
        {"rb :0010", "error: expected an address SEG:OFF in hex, got ':0010'"},
        {"wb a000:0000", "error: expected 'wb SEG:OFF VALUE'"},
        {"wb a000:0000 0x100", "error: expected a byte (0-0xff), got '0x100'"},
        {"bios", "error: expected 'setmode', 'getmode' or 'palette' after 'bios', got ''"},
        {"bios reboot",
         "error: expected 'setmode', 'getmode' or 'palette' after 'bios', got 'reboot'"},
        {"bios setmode 256", "error: expected a mode (0-0xff), got '256'"},
        {"bios getmode 1", "error: expected 'bios getmode'"},
        {"bios palette 0x15 1", "error: expected a palette register (0-0x14), got '0x15'"},
        {"bios palette 1", "error: expected 'bios palette REGISTER VALUE'"},
    };
    for (const Case& c : cases) EXPECT_EQ(reading(c.line), c.reads) << c.line;
}

}  // namespace
