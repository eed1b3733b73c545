/*
 * Session text is passed straight to the parser, and the tests look at the calls it builds or at
 * the exact error it reports. The file name is used in messages, so nothing has to exist on disk.
 * A parsed call carries its entry name, slot, source line and arguments, while a display list is
 * kept as text. Strings matter most for argument positions, because each one becomes two arguments
 * and shifts those after it. The later tests cover bytes typical of DOS files and the limits on
 * length.
 */
#include <gtest/gtest.h>

#include "tools/run/session.h"

namespace {

using tools::SessionArg;

TEST(SessionParse, StringsStandForLengthAndPointer) {
    tools::Session session;
    std::string error;
    ASSERT_TRUE(tools::parseSession("s.txt",
                                    "# a comment\n"
                                    "WriteText \"Hi\\x01A\" 7\n"
                                    "DrvSetPosition 5 0x03   # trailing comment\n"
                                    "WriteField \"a\\\\\\\"b\" 1 -2 10\n"
                                    "SetRelayContext 1234:0010\n"
                                    "TextWidth 3 2000:0000\n"
                                    "DrawGraphic rect 0 0 8 8 9; line 0 0 5 5 3\n",
                                    session, error))
        << error;
    // Seven lines give six calls, because the comment line makes none. The indexing below relies
    // on this count.
    ASSERT_EQ(session.calls.size(), 6u);

    const auto& write = session.calls[0];
    EXPECT_EQ(write.slot, 6);
    // The string became its length and its bytes, so two written arguments turn into three. The
    // \x01 escape counts as one byte, which makes the length 4.
    ASSERT_EQ(write.args.size(), 3u);
    EXPECT_EQ(write.args[0].value, 4u);
    EXPECT_EQ(write.args[1].bytes, (std::vector<uint8_t>{'H', 'i', 0x01, 'A'}));
    EXPECT_EQ(write.args[2].value, 7u);

    EXPECT_EQ(session.calls[1].entry, "SetPosition");
    EXPECT_EQ(session.calls[1].args[1].value, 3u);
    EXPECT_EQ(session.calls[1].line, 3);

    const auto& field = session.calls[2];
    // After the C++ literal is resolved the file holds a\\\"b between its quotes, and the parser
    // reduces that to four bytes.
    EXPECT_EQ(field.args[1].bytes, (std::vector<uint8_t>{'a', '\\', '"', 'b'}));
    // The string takes arguments 0 and 1 and the colour takes 2, so the lead is argument 3. As a
    // 16-bit word, -2 is 65536 - 2 = 0xFFFE.
    EXPECT_EQ(field.args[3].value, 0xFFFEu);  // lead -2 as the word pushed

    EXPECT_EQ(session.calls[3].args[0].kind, SessionArg::Kind::Pointer);
    // A far pointer is one 32-bit value with the segment in the upper half and the offset in the
    // lower.
    EXPECT_EQ(session.calls[3].args[0].value, 0x12340010u);

    // Length and pointer can also be written out in place of a string, and they fill the same two
    // arguments.
    EXPECT_EQ(session.calls[4].args[0].value, 3u);
    EXPECT_EQ(session.calls[4].args[1].value, 0x20000000u);

    EXPECT_EQ(session.calls[5].displayList, "rect 0 0 8 8 9; line 0 0 5 5 3");
}

TEST(SessionParse, BadLinesNameFileLineAndExpectation) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Bogus 1 2", "s.txt:1: expected an entry name, found 'Bogus'"},
        {"\nSetPosition 1", "s.txt:2: expected more arguments for SetPosition"},
        {"SetPosition 1 2 3", "s.txt:1: expected no more arguments for SetPosition"},
        {"SetPosition 70000 1",
         "s.txt:1: expected a word (0 to 65535, decimal or 0x hex), found '70000'"},
        {"SetPosition -1 1",
         "s.txt:1: expected a word (0 to 65535, decimal or 0x hex), found '-1'"},
        {"WriteText \"abc 1", "s.txt:1: expected a closing '\"'"},
        {"WriteText \"\\q\" 1", "s.txt:1: expected an escape \\xHH, \\\\ or \\\" in the string"},
        {"SetRelayContext 12345:0",
         "s.txt:1: expected a far pointer SEG:OFF in hex or a string, found '12345:0'"},
        {"WriteField \"a\" 1 x 3",
         "s.txt:1: expected a signed word (-32768 to 65535, decimal or 0x hex), found 'x'"},
    };
    for (const auto& c : cases) {
        tools::Session session;
        std::string error;
        EXPECT_FALSE(tools::parseSession("s.txt", c.text, session, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

// Files from DOS: a ^Z as the last byte ends the text; a NUL or a control byte shows escaped in
// the message instead of cutting it.
TEST(SessionParse, DosEndOfFileByteAndControlBytes) {
    tools::Session session;
    std::string error;
    EXPECT_TRUE(tools::parseSession("s.txt", "Nop\r\nNop\r\n\x1A", session, error)) << error;
    EXPECT_EQ(session.calls.size(), 2u);
    // Here text follows the ^Z, so it no longer ends the file and is refused like any other
    // unknown name.
    EXPECT_FALSE(tools::parseSession("s.txt", "Nop\r\n\x1A\r\nNop\r\n", session, error));
    EXPECT_EQ(error, "s.txt:2: expected an entry name, found '\\x1A'");
    // The length is given explicitly because a string built from a plain literal would stop at the
    // NUL: three letters, the NUL and the newline make 5.
    EXPECT_FALSE(tools::parseSession("s.txt", std::string("Nop\0\n", 5), session, error));
    // The name it begins is offered: the stray byte is what differs.
    EXPECT_EQ(error, "s.txt:1: expected an entry name, found 'Nop\\x00'; did you mean 'Nop'?");
    EXPECT_FALSE(tools::parseSession("s.txt", "SetPosition 1 \x01\n", session, error));
    EXPECT_EQ(error, "s.txt:1: expected a word (0 to 65535, decimal or 0x hex), found '\\x01'");
}

// Lines of any length: a comment of 100 KB, a string as long as its length word allows.
TEST(SessionParse, LongLines) {
    tools::Session session;
    std::string error;
    const std::string longest(65535, 'x');
    ASSERT_TRUE(tools::parseSession(
        "s.txt", "Nop # " + std::string(100000, 'c') + "\nTextWidth \"" + longest + "\"\n", session,
        error))
        << error;
    ASSERT_EQ(session.calls.size(), 2u);
    EXPECT_EQ(session.calls[1].args[0].value, 65535u);
    // One byte more would make 65536, which does not fit in the 16-bit length word, so it must be
    // refused rather than wrap round to 0.
    EXPECT_FALSE(tools::parseSession("s.txt", "TextWidth \"" + longest + "x\"\n", session, error));
    EXPECT_EQ(error, "s.txt:1: expected a string of at most 65535 bytes");
}

}  // namespace
