// vgacell vga replay: scripts that run, lines that are refused, and the files it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/png_writer.h"
#include "tools/common/commands.h"
#include "tools/replay/vga_replay_script.h"

namespace test {
namespace {

// Calls the command's function inside the test process, so exit codes are plain return values and
// the printed text is captured from the standard streams.
class VgaReplayTest : public ::testing::Test {
   protected:
    // Names are appended directly because this path ends with a separator. The folder outlives the
    // test, so files from earlier runs may still be in it.
    std::string folder = testing::TempDir();

    std::string writeScript(const std::string& name, const std::string& text) {
        const std::string path = folder + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path) << text;
        return path;
    }
    static std::string readAll(const std::string& path) {
        // Binary mode keeps plane bytes from being changed by newline translation.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    static bool exists(const std::string& path) { return std::ifstream(path).good(); }
};

TEST_F(VgaReplayTest, PlaysTheScriptAndPrintsEachRead) {
    // Write mode 2 spreads the low four bits of the written byte over the planes as a colour.
    // Index 4 with value 3 then selects plane 3 for reading, where colour 9 left 0xff. Addresses
    // 0:500 and 0050:0000 are the same byte, 0x50 * 16 = 0x500, so the decimal 66 comes back as
    // 0x42.
    const std::string script = writeScript("replay_good.txt",
                                           "# paint colour 9 in mode 12h\n"
                                           "bios setmode 0x12\n"
                                           "bios getmode\n"
                                           "outw 0x3ce 0x0205   # write mode 2\n"
                                           "wb A000:0000 9\n"
                                           "\n"
                                           "outb 0x3ce 4\n"
                                           "outb 0x3cf 3\n"
                                           "rb a000:0\n"
                                           "inb 0x3DA\n"
                                           "wb 0:500 66\n"
                                           "rb 0050:0000\n");
    const std::string planes = folder + "replay_good.planes";
    const std::string png = folder + "replay_good.png";
    testing::internal::CaptureStdout();
    const int status = tools::runVgaReplay({script, "--planes", planes, "--png", png});
    std::fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    // Only operations that return a value print a line; the mode set and the writes stay silent.
    EXPECT_EQ(output,
              "bios getmode = 0x12\n"
              "rb a000:0 = 0xff\n"
              "inb 0x3da = 0x09\n"
              "rb 0050:0000 = 0x42\n");
    const std::string bytes = readAll(planes);
    ASSERT_EQ(bytes.size(), 4u * 0x20000);
    // 9 is binary 1001, so planes 0 and 3 hold 0xFF in their first byte, and planes 1 and 2 hold
    // 0.
    for (int plane = 0; plane < 4; ++plane)
        EXPECT_EQ(uint8_t(bytes[size_t(plane) * 0x20000]), (9 >> plane) & 1 ? 0xFF : 0x00)
            << "plane " << plane;
    sim::IndexedImage image;
    std::string error;
    ASSERT_TRUE(sim::readIndexedPng(png, &image, &error)) << error;
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    // One byte covers eight pixels, so pixel 7 is the last one painted and pixel 8 still shows the
    // background.
    EXPECT_EQ(image.pixels[7], 9);
    EXPECT_EQ(image.pixels[8], 0);
}

struct BadLine {
    const char* text;
    const char* message;  // after "FILE:2: "
};

// Several values lie just past a limit: 0x100 for a byte, 0x10000 for a port, 0x15 for a palette
// register. Ports need the 0x prefix for hex, so 3c4 is refused, while both halves of an address
// are hex without one.
const BadLine BAD_LINES[] = {
    {"outb 0x3c4", "expected 'outb PORT VALUE'"},
    {"outb 0x3c4 0x100", "expected a byte (0-0xff), got '0x100'"},
    {"outw 0x10000 1", "expected a port (0-0xffff), got '0x10000'"},
    {"inb 3c4", "expected a port (0-0xffff), got '3c4'"},
    {"rb a000", "expected an address SEG:OFF in hex, got 'a000'"},
    {"wb a000:zz 1", "expected an address SEG:OFF in hex, got 'a000:zz'"},
    {"wb a000:0 1 2", "expected 'wb SEG:OFF VALUE'"},
    {"bios setmode", "expected 'bios setmode MODE'"},
    {"bios palette 0x15 0", "expected a palette register (0-0x14), got '0x15'"},
    {"bios reboot", "expected 'setmode', 'getmode' or 'palette' after 'bios', got 'reboot'"},
    {"jmp 0", "expected an operation (outb, outw, inb, rb, wb, bios), got 'jmp'"},
};

TEST_F(VgaReplayTest, BadLinesAreNamedByFileAndLine) {
    for (const BadLine& row : BAD_LINES) {
        SCOPED_TRACE(row.text);
        std::vector<tools::ReplayOperation> operations;
        std::string error;
        // The comment put in front makes the bad line the second, which shows that lines without
        // an operation are counted too.
        EXPECT_FALSE(tools::parseReplayScript("s.txt", std::string("# first\n") + row.text + "\n",
                                              operations, error));
        EXPECT_EQ(error, std::string("s.txt:2: ") + row.message);
    }
}

TEST_F(VgaReplayTest, ABadLineRunsNothingAndWritesNothing) {
    // The first line is valid and could run by itself. The script has to be refused as a whole
    // before any of it is played.
    const std::string script = writeScript("replay_bad.txt", "bios setmode 0x12\ninb\n");
    const std::string png = folder + "replay_bad.png";
    // A picture left by an earlier run would make the last check fail, so it is removed first.
    std::remove(png.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(tools::runVgaReplay({script, "--png", png}), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(script + ":2: expected 'inb PORT'"), std::string::npos) << errors;
    EXPECT_FALSE(exists(png));
}

TEST_F(VgaReplayTest, UsageErrorsAndHelp) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(tools::runVgaReplay({}), 2);
    // The arguments are judged before the script is opened: a missing option value or an unknown
    // option gives 2, while a well-formed command with an absent file gives 1.
    EXPECT_EQ(tools::runVgaReplay({"a.txt", "--png"}), 2);
    EXPECT_EQ(tools::runVgaReplay({"a.txt", "--colour"}), 2);
    EXPECT_EQ(tools::runVgaReplay({folder + "replay_missing.txt"}), 1);
    // This ends the capture and drops the messages, since only the exit codes matter for these
    // calls.
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(tools::runVgaReplay({"--help"}), 0);
    std::fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("bios palette REG VALUE"),
              std::string::npos);
}

}  // namespace
}  // namespace test
