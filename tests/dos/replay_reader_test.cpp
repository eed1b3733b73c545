// The DOS host's reader of adapter replay files against the command line's: the same lines
// give the same operations and the same errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/replay_reader.h"
#include "tools/replay/vga_replay_script.h"

namespace {

using ToolKind = tools::ReplayOperation::Kind;

// Turns a tool kind into the number a DOS kind is compared by. The two enums are separate types,
// so the match holds only while both list their kinds in the same order.
int toolKindIndex(ToolKind kind) { return int(kind); }

// Reads one line with both readers and takes the command line's result as the reference. Either
// both refuse with the same message, both find nothing to do, or both give the same operation.
void expectSameAsCommandLine(const std::string& line) {
    SCOPED_TRACE("line: " + line);
    std::vector<tools::ReplayOperation> operations;
    std::string toolError;
    const bool toolParsed = tools::parseReplayScript("v.txt", line + "\n", operations, toolError);
    dos::ReplayOperation operation;
    bool blank = false;
    char error[200];
    const bool parsed = dos::readReplayLine(line.data(), uint16_t(line.size()), operation, blank,
                                            error, sizeof error);
    ASSERT_EQ(parsed, toolParsed) << error << " / " << toolError;
    if (!parsed) {
        // The script parser puts file name and line number before its message and the DOS reader
        // gives the bare message, so the prefix is added here.
        EXPECT_EQ("v.txt:1: " + std::string(error), toolError);
        return;
    }
    // Must stop the helper on a mismatch: a line that is not blank is then known to have an
    // operation, which operations[0] below relies on.
    ASSERT_EQ(blank, operations.empty());
    if (blank) return;
    const tools::ReplayOperation& want = operations[0];
    EXPECT_EQ(int(operation.kind), toolKindIndex(want.kind));
    EXPECT_EQ(operation.address, want.address);
    EXPECT_EQ(operation.value, want.value);
    // An operation without an address as written may leave text null, and a std::string cannot be
    // built from null.
    EXPECT_EQ(std::string(operation.text ? operation.text : "", operation.textLength), want.text);
}

TEST(DosReplayReader, OperationsMatchTheCommandLine) {
    // The kinds in the same order, so that the comparison above means something.
    static_assert(int(dos::ReplayKind::PALETTE) == int(ToolKind::Palette));
    const char* const lines[] = {
        "",
        "   # a comment",
        "outb 0x3c4 2",
        "outw 0x3CE 0xFF08",
        "inb 0x3da",
        "inb 65535",
        "rb a000:0010",
        "rb 0xA000:0x10   # both halves with 0x",
        "rb ffff:0010",
        "wb b800:ffff 255",
        "bios setmode 0x92",
        "bios getmode",
        "bios palette 0x14 0x3f",
        "\toutb\t0x3c0 \t 0x20\r",
    };
    for (const char* line : lines) expectSameAsCommandLine(line);
}

// Limits are tried one step outside, such as 256 for a byte and 0x15 for a palette register that
// ends at 0x14.
TEST(DosReplayReader, ErrorsMatchTheCommandLine) {
    const char* const lines[] = {
        "jump 1",
        "outb 0x3c4",
        "outb 0x3c4 2 3",
        "outb 0x3c4 2 3 4 5 6 7",
        "outb 0x3c4 256",
        "outw 0x10000 1",
        "outb 0x 1",
        "outb 0x3g4 1",
        "outb 123456789 1",
        "inb",
        "rb a000",
        "rb a0000:0000",
        "rb :0010",
        "wb a000:0000",
        "wb a000:0000 0x100",
        "bios",
        "bios reboot",
        "bios setmode 256",
        "bios getmode 1",
        "bios palette 0x15 1",
        "bios palette 1",
    };
    for (const char* line : lines) expectSameAsCommandLine(line);
}

}  // namespace
