// One number grammar for every number of a session and of a replay: each spelling reads the
// same as an entry's argument, as a display list's word and as a replay operation's value.
#include <gtest/gtest.h>

#include <string>

#include "formats/display_list.h"
#include "formats/numbers.h"
#include "formats/replay_line.h"
#include "formats/session_line.h"

namespace {

// One way to write a number and what it must read as. The value counts only when reads is true;
// refused rows hold 0 as a filler.
struct Spelling {
    const char* text;
    bool reads;
    int32_t value;
};

// A row must mean the same in every context below, so values stay within 0 to 65535, which they
// all take. Negative numbers depend on the context and have their own test; -0 fits everywhere.
// The twenty-digit row is too large even for 64 bits, so it must be refused and not wrap round to
// a small number.
const Spelling SPELLINGS[] = {
    {"0", true, 0},          {"10", true, 10},     {"010", true, 10},  // a leading zero is decimal
    {"0009", true, 9},       {"08", true, 8},      {"0x10", true, 16},
    {"0X1f", true, 31},      {"0x0010", true, 16}, {"65535", true, 65535},
    {"0xFFFF", true, 65535}, {"-0", true, 0},      {"65536", false, 0},
    {"0x", false, 0},        {"0x1G", false, 0},   {"12a", false, 0},
    {"1e3", false, 0},       {"+7", false, 0},     {"-", false, 0},
    {"--1", false, 0},       {"0b101", false, 0},  {"99999999999999999999", false, 0},
};

TEST(NumberGrammar, EveryContextReadsASpellingAlike) {
    for (const Spelling& spelling : SPELLINGS) {
        const std::string text = spelling.text;
        SCOPED_TRACE("number: " + text);

        // No row expects -1, so a reader that reports success without storing a value is noticed.
        int32_t value = -1;
        // The limits span signed and unsigned words together, from -32768 to 65535.
        EXPECT_EQ(formats::parseNumber(text.data(), uint16_t(text.size()), -32768, 0xFFFF, value),
                  spelling.reads);
        if (spelling.reads) {
            EXPECT_EQ(value, spelling.value);
        }

        // An entry's word argument.
        const std::string line = "SetPosition 1 " + text;
        uint8_t storage[64];
        formats::ReaderCall call;
        call.bytes = storage;
        call.bytesCapacity = sizeof storage;
        char error[200];
        // An ASSERT in the test body ends the whole test, so the spellings after a failing one are
        // not tried.
        ASSERT_EQ(
            formats::readSessionLine(line.data(), uint16_t(line.size()), call, error, sizeof error),
            spelling.reads)
            << error;
        if (spelling.reads) {
            // Argument 0 is the fixed 1, so the spelling under test is argument 1.
            EXPECT_EQ(call.args[1].value, uint32_t(spelling.value));
        }

        // A display list's word.
        const std::string item = "span 0 0 " + text + " 1";
        uint8_t list[32];
        size_t used = 0;
        ASSERT_EQ(formats::parseDisplayListText(item.data(), item.size(), list, sizeof list, used,
                                                error, sizeof error),
                  spelling.reads)
            << error;
        if (spelling.reads) {
            // The spelling is the third number of the item and lies in bytes 7 and 8, low byte
            // first: 65535 is stored as FF FF, and 16 as 10 00.
            EXPECT_EQ(list[7] | list[8] << 8, spelling.value);
        }

        // A replay operation's value.
        const std::string operation = "outw 0x3C4 " + text;
        formats::ReplayOperation read;
        bool blank = false;
        ASSERT_EQ(formats::readReplayLine(operation.data(), uint16_t(operation.size()), read, blank,
                                          error, sizeof error),
                  spelling.reads)
            << error;
        if (spelling.reads) {
            EXPECT_EQ(read.value, uint32_t(spelling.value));
        }
    }
}

// Checks only whether a line is accepted, not the value. -32768 and -0x8000 are the same lowest
// signed word, and -32769 is one below it.
TEST(NumberGrammar, NegativeNumbersWhereTheContextTakesThem) {
    const struct {
        const char* line;
        bool reads;
    } cases[] = {
        {"WriteField \"x\" 1 -32768 4", true},  // a signed word
        {"WriteField \"x\" 1 -0x8000 4", true},
        {"WriteField \"x\" 1 -32769 4", false},
        {"SetPosition 1 -1", false},  // an unsigned word
        {"DrawGraphic line -5 -0x10 7 010 0xFFFF", true},
        {"DrawGraphic line -32769 0 0 0 0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string line = c.line;
        uint8_t storage[64];
        formats::ReaderCall call;
        call.bytes = storage;
        call.bytesCapacity = sizeof storage;
        char error[200];
        EXPECT_EQ(
            formats::readSessionLine(line.data(), uint16_t(line.size()), call, error, sizeof error),
            c.reads)
            << error;
    }
    formats::ReplayOperation read;
    bool blank = false;
    char error[200];
    // 13 is the length of the literal and has to change with it.
    EXPECT_FALSE(formats::readReplayLine("outb 0x3C4 -1", 13, read, blank, error, sizeof error));
}

}  // namespace
