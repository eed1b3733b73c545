// Session lines: what the one reader makes of each line, the call with its words, pointers,
// string bytes and display-list bytes, or the error, as both hosts report it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "formats/session_line.h"

namespace {

// Takes each byte as unsigned, so values from 0x80 up compare as 128 to 255 and not as negatives.
// Only printable ASCII stays as it is, which gives every byte one spelling: \x41 in a session line
// comes back as A, while byte 1 comes back as \x01.
std::string escaped(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Backslash, x, two digits and the closing null take five bytes, so the eight are
            // enough for any byte value.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out;
}

// "WriteText 14 \"Hello\" 3", "DrawGraphic [0900...]" (the list's bytes), "blank", or
// "error: ..." ("list error: ..." for a display list, which the players report later).
std::string reading(const std::string& line) {
    // The reader puts string bytes and list bytes in the caller's storage, so this array must
    // outlive every use of the call. The text returned below is a copy and keeps no pointer into
    // it.
    uint8_t storage[512];
    formats::ReaderCall call;
    call.bytes = storage;
    call.bytesCapacity = sizeof storage;
    char error[200];
    // After a refusal only the error text and listFailed are used; the flag alone decides which of
    // the two prefixes the expected text must carry.
    if (!formats::readSessionLine(line.data(), uint16_t(line.size()), call, error, sizeof error))
        return std::string(call.listFailed ? "list error: " : "error: ") + error;
    // A null entry after a successful read means the line held no call. This has to be tested
    // before the name is fetched through the pointer.
    if (call.entry == nullptr) return "blank";
    // The name comes from the entry and not from the line, so a line that says DrvSetPosition
    // reads back as SetPosition.
    std::string text = call.entry->name;
    for (uint16_t i = 0; i < call.argCount; ++i) {
        const formats::ReaderArg& arg = call.args[i];
        char word[32];
        // bytesAt is an offset into call.bytes, not a pointer. Building the string from offset and
        // length keeps zero bytes that a null-terminated copy would cut off. The length printed
        // before a string is an argument of its own, handled by an earlier pass of this loop.
        if (arg.kind == formats::ArgKind::BYTES) {
            text += " \"" +
                    escaped(std::string(reinterpret_cast<char*>(call.bytes) + arg.bytesAt,
                                        arg.bytesLength)) +
                    "\"";
            continue;
        }
        // A value that is neither bytes nor a plain word is a far pointer with the segment in the
        // high half: 0x12340010 prints as 1234:0010.
        if (arg.kind == formats::ArgKind::WORD)
            std::snprintf(word, sizeof word, " %u", unsigned(arg.value));
        else
            std::snprintf(word, sizeof word, " %04X:%04X", unsigned(arg.value >> 16),
                          unsigned(arg.value & 0xFFFF));
        text += word;
    }
    // A list without items adds no brackets, so "DrawGraphic ;" and a bare "DrawGraphic" give the
    // same text.
    if (call.listBytes > 0) {
        text += " [";
        for (uint16_t i = 0; i < call.listBytes; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02X", call.bytes[i]);
            text += byte;
        }
        text += "]";
    }
    return text;
}

// One row pairs a session line with the exact text that reading() must return for it.
struct Case {
    const char* line;
    const char* reads;
};

// EXPECT_EQ lets the remaining rows run after a mismatch, and the line is added to the message
// because the loop would not otherwise show which row failed.
void expectReadings(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(reading(cases[i].line), cases[i].reads) << cases[i].line;
}

// Negative words wrap to 16 bits: -2 becomes 65536 - 2 = 65534. A string given without a length
// gets one put before it, counted after escapes are resolved: "Hello \x01\x41 world" is 14 bytes.
// A length already written is not added twice. A closing quote also ends its word, so in "ab"3 1
// the 3 is the last argument and the 1 is one too many.
TEST(SessionLine, CallsWithTheirWordsPointersAndStrings) {
    const Case cases[] = {
        {"", "blank"},
        {"   # only a comment", "blank"},
        {"SetPosition 2 1", "SetPosition 2 1"},
        {"DrvSetPosition 5 0x03   # trailing comment", "SetPosition 5 3"},
        {"WriteText \"Hello \\x01\\x41 world\" 3", "WriteText 14 \"Hello \\x01A world\" 3"},
        {"WriteText \"\" 0", "WriteText 0 \"\" 0"},
        {"WriteText 3 1234:0010 7", "WriteText 3 1234:0010 7"},
        {"WriteText 3 \"abc\" 7", "WriteText 3 \"abc\" 7"},
        {"WriteField \"a\\\\\\\"b\" 1 -2 10", "WriteField 4 \"a\\\\\\\"b\" 1 65534 10"},
        {"WriteField \"x\" 1 -32768 0xFFFF", "WriteField 1 \"x\" 1 32768 65535"},
        {"TextFit \"hello world\" 5\r", "TextFit 11 \"hello world\" 5"},
        {"SetRelayContext 1234:0010", "SetRelayContext 1234:0010"},
        {"SetRelayContext \"ctx\"", "SetRelayContext \"ctx\""},
        {"SetRelayContext ffff:FFFF", "SetRelayContext FFFF:FFFF"},
        {"Relay6C 1 2 3 4 5 0x6", "Relay6C 1 2 3 4 5 6"},
        {"MoveBlock 0x10 -0 0X1F 65535", "MoveBlock 16 0 31 65535"},
        {"GetInfo", "GetInfo"},
        {"Nop2 0 0", "Nop2 0 0"},
        {"\"ab\"cd 1", "error: expected an entry name, found ''"},
        {"WriteText \"ab\"3 1", "error: expected no more arguments for WriteText"},
        {"WriteText \"a#b\" 1 # a # in the string", "WriteText 3 \"a#b\" 1"},
        {"CursorShape 1 0 \t ", "CursorShape 1 0"},
    };
    expectReadings(cases, std::size(cases));
}

// The "found" part appears for a bad word or pointer but not where a string stands in place of a
// number. Signs depend on the argument: SetPosition refuses -1, while the third argument of
// WriteField takes anything from -32768 to 65535. A number must be valid to its last character, so
// 12a is refused and not read as 12.
TEST(SessionLine, ErrorsSayWhatWasExpected) {
    const Case cases[] = {
        {"Frobnicate 1", "error: expected an entry name, found 'Frobnicate'"},
        {"Drv", "error: expected an entry name, found 'Drv'"},
        {"\"SetPosition\" 1 2", "error: expected an entry name, found ''"},
        {"SetPosition 1", "error: expected more arguments for SetPosition"},
        {"SetPosition 1 2 3", "error: expected no more arguments for SetPosition"},
        {"SetPosition 1 -1", "error: expected a word (0 to 65535, decimal or 0x hex), found '-1'"},
        {"SetPosition 1 65536",
         "error: expected a word (0 to 65535, decimal or 0x hex), found '65536'"},
        {"SetPosition 1 0x", "error: expected a word (0 to 65535, decimal or 0x hex), found '0x'"},
        {"SetPosition 1 0x1G",
         "error: expected a word (0 to 65535, decimal or 0x hex), found '0x1G'"},
        {"SetPosition 1 12a",
         "error: expected a word (0 to 65535, decimal or 0x hex), found '12a'"},
        {"SetPosition 1 \"2\"", "error: expected a word (0 to 65535, decimal or 0x hex)"},
        {"WriteField \"a\" 1 -32769 4",
         "error: expected a signed word (-32768 to 65535, decimal or 0x hex), found '-32769'"},
        {"WriteText \"abc", "error: expected a closing '\"'"},
        {"WriteText \"a\\q\" 1", "error: expected an escape \\xHH, \\\\ or \\\" in the string"},
        {"WriteText \"a\\x4\" 1", "error: expected an escape \\xHH, \\\\ or \\\" in the string"},
        {"WriteText 3", "error: expected a far pointer after the byte length"},
        {"WriteText 3 12345:0000 1",
         "error: expected a far pointer SEG:OFF in hex or a string, found '12345:0000'"},
        {"WriteText 3 :0010 1",
         "error: expected a far pointer SEG:OFF in hex or a string, found ':0010'"},
        {"WriteText 3 1234: 1",
         "error: expected a far pointer SEG:OFF in hex or a string, found '1234:'"},
        {"SetRelayContext 1234",
         "error: expected a far pointer SEG:OFF in hex or a string, found '1234'"},
        {"SetRelayContext 1:2:3",
         "error: expected a far pointer SEG:OFF in hex or a string, found '1:2:3'"},
    };
    expectReadings(cases, std::size(cases));
}

// A list starts with a count word, low byte first, that leaves out its own two bytes. In the first
// long row rect and line take 1 + 5 * 2 = 11 bytes each and pattern 1 + 6 * 2 = 13, together 35 or
// 0x23. Empty pieces between semicolons are not numbered, so the faulty line after ";;nop; ;" is
// item 4. A leading zero does not mean octal: 08 is 8. A pattern takes six numbers or eight, and
// seven are refused.
TEST(SessionLine, DisplayListsInBytesOrTheirError) {
    const Case cases[] = {
        {"DrawGraphic", "DrawGraphic"},
        {"DrawGraphic   # nothing to draw", "DrawGraphic"},
        {"DrawGraphic rect 300 100 200 80 4; line 0 0 639 349 15; pattern 0 350 200 200 100 11",
         "DrawGraphic "
         "[2300022C016400C8005000040003000000007F025D010F000500005E01C800C80064000B00]"},
        {"DrawGraphic span 0 200 640 1;vline 639 0 200 2;;nop; ; line -5 -0x10 +7 010 0xFFFF",
         "list error: item 4 ('line -5 -0x10 +7 010 0xFFFF'): expected a number (decimal, 0x "
         "hexadecimal or negative), found '+7'"},
        {"DrawGraphic pattern 12 0 0 8 8 1 3 5   # an index the renderer refuses still reads",
         "DrawGraphic [1100060C000000000008000800010003000500]"},
        {"DrawGraphic nop # rect 1 2 3 4 5", "DrawGraphic [010000]"},
        {"DrawGraphic ;", "DrawGraphic"},
        {"DrawGraphic rect 1 2 3",
         "list error: item 1 ('rect 1 2 3'): expected 'rect x y width height colour'"},
        {"DrawGraphic rect 1 2 3 4 5 6",
         "list error: item 1 ('rect 1 2 3 4 5 6'): expected 'rect x y width height colour'"},
        {"DrawGraphic circle 1 2 3",
         "list error: item 1 ('circle 1 2 3'): expected an item (span, rect, line, vline, pattern "
         "or nop), found 'circle'"},
        {"DrawGraphic nop 1", "list error: item 1 ('nop 1'): expected 'nop' without numbers"},
        {"DrawGraphic span 0 0 08 1", "DrawGraphic [0900010000000008000100]"},
        {"DrawGraphic span 0 0 0x 1",
         "list error: item 1 ('span 0 0 0x 1'): expected a number (decimal, 0x hexadecimal or "
         "negative), found '0x'"},
        {"DrawGraphic span 0 0 -32769 1",
         "list error: item 1 ('span 0 0 -32769 1'): expected a number (decimal, 0x hexadecimal or "
         "negative), found '-32769'"},
        {"DrawGraphic span 0 0 65536 1",
         "list error: item 1 ('span 0 0 65536 1'): expected a number (decimal, 0x hexadecimal or "
         "negative), found '65536'"},
        {"DrawGraphic span 0 0 - 1",
         "list error: item 1 ('span 0 0 - 1'): expected a number (decimal, 0x hexadecimal or "
         "negative), found '-'"},
        {"DrawGraphic pattern 1 2 3 4 5 6 7",
         "list error: item 1 ('pattern 1 2 3 4 5 6 7'): expected 'pattern index x y width height "
         "colour [row column]'"},
        {"DrawGraphic vline 1 2 3 4; line 1 2 3 4",
         "list error: item 2 ('line 1 2 3 4'): expected 'line x1 y1 x2 y2 colour'"},
        {"DrawGraphic rect \"1\" 2 3 4 5",
         "list error: item 1 ('rect \"1\" 2 3 4 5'): expected a number (decimal, 0x hexadecimal or "
         "negative), found '\"1\"'"},
    };
    expectReadings(cases, std::size(cases));
}

}  // namespace
