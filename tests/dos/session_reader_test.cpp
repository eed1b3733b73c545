// The DOS host's session reader against the command line's: the same lines must give the same
// calls, the same display-list bytes and the same errors, so that a session plays alike on
// DOS and on the bench.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/session_reader.h"
#include "sim/renderer.h"
#include "tools/run/session.h"
#include "tools/run/session_entries.h"

namespace {

// Keeps what the DOS reader made of one line together with the bytes its call points into.
// readLine fills it, and expectSameAsCommandLine holds it against the command line's session and,
// for DrawGraphic, against the renderer's list. call.bytes points into storage, so the call is
// only good while this object lives, and a copy would still point into the first one's storage.
struct Reading {
    bool accepted = false;
    bool listFailed = false;
    std::string error;
    dos::ReaderCall call;
    std::vector<uint8_t> storage;
};

Reading readLine(const std::string& line) {
    Reading reading;
    // The buffer grows with the line and is never empty, even for an empty line. The 0xEE filling
    // makes a byte that the reader counted but did not write differ from a plain zero.
    reading.storage.assign(line.size() + 2, 0xEE);
    reading.call.bytes = reading.storage.data();
    // The capacity has to follow the size of storage, since it is all the reader knows of the
    // buffer's end. It has 16 bits, so test lines must stay below 64 KB.
    reading.call.bytesCapacity = uint16_t(reading.storage.size());
    char error[200];
    reading.accepted =
        dos::readSessionLine(line.data(), uint16_t(line.size()), reading.call, error, sizeof error);
    reading.listFailed = reading.call.listFailed;
    // The text is copied after success as well, so the reader has to leave a terminated string in
    // the buffer either way.
    reading.error = error;
    return reading;
}

// Copies an argument's bytes out of the shared buffer, where it is known by offset and length:
// bytesAt 4 and bytesLength 3 give bytes 4 to 6. A length of 0 gives an empty vector, as for an
// empty string.
std::vector<uint8_t> argBytes(const Reading& reading, const dos::ReaderArg& arg) {
    return {reading.call.bytes + arg.bytesAt, reading.call.bytes + arg.bytesAt + arg.bytesLength};
}

// Reads the line with both readers and expects the same outcome in every detail.
void expectSameAsCommandLine(const std::string& line) {
    SCOPED_TRACE("line: " + line);
    tools::Session session;
    std::string toolError;
    const bool toolParsed = tools::parseSession("s.txt", line + "\n", session, toolError);
    const Reading dos = readLine(line);
    if (!toolParsed) {
        EXPECT_FALSE(dos.accepted);
        // The line itself was refused here, not the display list in it. The two must stay apart
        // because the command line's parser keeps a list as text and leaves its errors to the
        // renderer.
        EXPECT_FALSE(dos.listFailed);
        EXPECT_EQ("s.txt:1: " + dos.error, toolError);
        return;
    }
    // A blank line or a comment is no error: the DOS reader accepts it and shows by a null entry
    // that there is nothing to call.
    if (session.calls.empty()) {
        EXPECT_TRUE(dos.accepted);
        EXPECT_EQ(dos.call.entry, nullptr);
        return;
    }
    const tools::SessionCall& expected = session.calls[0];
    // Checked before the display list is looked at, so the entry must be known even when its list
    // turns out bad. The lines below also follow this pointer.
    ASSERT_NE(dos.call.entry, nullptr) << dos.error;
    EXPECT_EQ(dos.call.entry->name, expected.entry);
    EXPECT_EQ(dos.call.entry->slot, expected.slot);
    if (expected.entry == "DrawGraphic") {
        std::vector<uint8_t> list;
        std::string listError;
        // The session parser has accepted the line by now, so the renderer's parser decides
        // whether the list is good. Its message carries no file name or line number, so it is
        // compared as it stands.
        if (!sim::parseDisplayList(expected.displayList, list, listError)) {
            EXPECT_FALSE(dos.accepted);
            EXPECT_TRUE(dos.listFailed);
            EXPECT_EQ(dos.error, listError);
            return;
        }
        ASSERT_TRUE(dos.accepted) << dos.error;
        // The player hands over a list only when it holds an item.
        const std::vector<uint8_t> read(dos.call.bytes, dos.call.bytes + dos.call.listBytes);
        // The renderer's bytes for a list without items are 2 long, while the DOS reader must then
        // report 0 list bytes. Any longer list has to match byte for byte.
        EXPECT_EQ(read, list.size() > 2 ? list : std::vector<uint8_t>{});
        return;
    }
    ASSERT_TRUE(dos.accepted) << dos.error;
    // The loop indexes both argument lists by the same i, so a differing count has to end the
    // comparison here.
    ASSERT_EQ(dos.call.argCount, expected.args.size());
    for (size_t i = 0; i < expected.args.size(); ++i) {
        const tools::SessionArg& want = expected.args[i];
        const dos::ReaderArg& got = dos.call.args[i];
        SCOPED_TRACE("argument " + std::to_string(i));
        switch (want.kind) {
            case tools::SessionArg::Kind::Word:
                EXPECT_EQ(got.kind, dos::ArgKind::WORD);
                EXPECT_EQ(got.value, want.value);
                break;
            case tools::SessionArg::Kind::Pointer:
                EXPECT_EQ(got.kind, dos::ArgKind::POINTER);
                EXPECT_EQ(got.value, want.value);
                break;
            case tools::SessionArg::Kind::Bytes:
                EXPECT_EQ(got.kind, dos::ArgKind::BYTES);
                // Compared by content, because the place of the bytes in the buffer is the DOS
                // reader's own affair.
                EXPECT_EQ(argBytes(dos, got), want.bytes);
                break;
        }
    }
}

// Rows are compared by index, so the two tables must agree in order as well as in content. The
// count is asserted first so that the loop stays inside both. The result kinds are different enum
// types and are compared by number.
TEST(DosSessionReader, EntryTableIsTheCommandLines) {
    int toolCount = 0;
    const tools::SessionEntry* toolEntries = tools::sessionEntries(toolCount);
    uint16_t count = 0;
    const dos::EntryRow* rows = dos::entryRows(count);
    ASSERT_EQ(int(count), toolCount);
    for (int i = 0; i < toolCount; ++i) {
        EXPECT_STREQ(rows[i].name, toolEntries[i].name);
        EXPECT_EQ(rows[i].slot, toolEntries[i].slot);
        EXPECT_STREQ(rows[i].params, toolEntries[i].params);
        EXPECT_EQ(int(rows[i].result), int(toolEntries[i].result)) << rows[i].name;
    }
}

// The literals are escaped once for C++ and once for the session grammar: the first WriteField
// line reaches the readers as "a\\\"b". The helper accepts either outcome as long as both readers
// share it.
TEST(DosSessionReader, CallsMatchTheCommandLine) {
    const char* const lines[] = {
        "",
        "   # only a comment",
        "SetPosition 2 1",
        "DrvSetPosition 5 0x03   # trailing comment",
        "WriteText \"Hello \\x01\\x41 world\" 3",
        "WriteText \"\" 0",
        "WriteText 3 1234:0010 7",
        "WriteText 3 \"abc\" 7",
        "WriteField \"a\\\\\\\"b\" 1 -2 10",
        "WriteField \"x\" 1 -32768 0xFFFF",
        "TextFit \"hello world\" 5\r",
        "SetRelayContext 1234:0010",
        "SetRelayContext \"ctx\"",
        "SetRelayContext ffff:FFFF",
        "Relay6C 1 2 3 4 5 0x6",
        "MoveBlock 0x10 -0 0X1F 65535",
        "GetInfo",
        "Nop2 0 0",
        "\"ab\"cd 1",
        "WriteText \"ab\"3 1",
        "WriteText \"a#b\" 1 # a # in the string",
        "CursorShape 1 0 \t ",
    };
    for (const char* line : lines) expectSameAsCommandLine(line);
}

// Numbers sit just past their limits (65536 and -1 for an unsigned word, -32769 for a signed one),
// and strings break off in the text or inside an escape.
TEST(DosSessionReader, ErrorsMatchTheCommandLine) {
    const char* const lines[] = {
        "Frobnicate 1",
        "Drv",
        "\"SetPosition\" 1 2",
        "SetPosition 1",
        "SetPosition 1 2 3",
        "SetPosition 1 -1",
        "SetPosition 1 65536",
        "SetPosition 1 0x",
        "SetPosition 1 0x1G",
        "SetPosition 1 12a",
        "SetPosition 1 \"2\"",
        "WriteField \"a\" 1 -32769 4",
        "WriteText \"abc",
        "WriteText \"a\\q\" 1",
        "WriteText \"a\\x4\" 1",
        "WriteText 3",
        "WriteText 3 12345:0000 1",
        "WriteText 3 :0010 1",
        "WriteText 3 1234: 1",
        "SetRelayContext 1234",
        "SetRelayContext 1:2:3",
    };
    for (const char* line : lines) expectSameAsCommandLine(line);
}

TEST(DosSessionReader, DisplayListsMatchTheRenderersText) {
    const char* const lines[] = {
        "DrawGraphic",
        "DrawGraphic   # nothing to draw",
        "DrawGraphic rect 300 100 200 80 4; line 0 0 639 349 15; pattern 0 350 200 200 100 11",
        "DrawGraphic span 0 200 640 1;vline 639 0 200 2;;nop; ; line -5 -0x10 +7 010 0xFFFF",
        "DrawGraphic pattern 12 0 0 8 8 1 3 5   # an index the renderer refuses still reads",
        "DrawGraphic nop # rect 1 2 3 4 5",
        "DrawGraphic ;",
        "DrawGraphic rect 1 2 3",
        "DrawGraphic rect 1 2 3 4 5 6",
        "DrawGraphic circle 1 2 3",
        "DrawGraphic nop 1",
        "DrawGraphic span 0 0 08 1",
        "DrawGraphic span 0 0 0x 1",
        "DrawGraphic span 0 0 -32769 1",
        "DrawGraphic span 0 0 65536 1",
        "DrawGraphic span 0 0 - 1",
        "DrawGraphic pattern 1 2 3 4 5 6 7",
        "DrawGraphic vline 1 2 3 4; line 1 2 3 4",
        "DrawGraphic rect \"1\" 2 3 4 5",
    };
    for (const char* line : lines) expectSameAsCommandLine(line);
}

TEST(DosSessionReader, ClosedDriverEntriesAreTheConstantOnes) {
    uint16_t count = 0;
    const dos::EntryRow* rows = dos::entryRows(count);
    std::vector<std::string> callable;
    for (uint16_t i = 0; i < count; ++i)
        if (dos::callableClosed(rows[i])) callable.push_back(rows[i].name);
    // The names are collected in table order and compared as a whole, so moving one of these rows
    // or making another entry callable while closed means changing this list.
    EXPECT_EQ(callable, (std::vector<std::string>{"ReportTwo", "ReturnZero", "Nop",
                                                  "SetRelayContext", "Nop2"}));
}

}  // namespace
