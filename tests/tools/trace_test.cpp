// vgacell run --trace: under each session line what the host saw, in the host's terms.
#include <gtest/gtest.h>

#include <regex>

#include "tests/tools/command_line.h"

namespace {

using tools_test::CommandLine;
using tools_test::CommandResult;

class Trace : public CommandLine {};

// The lines of text from the one starting with first up to the one starting with last.
std::string section(const std::string& text, const std::string& first, const std::string& last) {
    const size_t begin = text.find(first);
    const size_t end = text.find(last, begin);
    return begin == std::string::npos ? "" : text.substr(begin, end - begin);
}

TEST_F(Trace, ShowsEachLinesHostServicesWithArgumentsAndResults) {
    const std::string session = file("s.txt",
                                     "WriteText \"Hi\" 7   # no host service\n"
                                     "DrawGraphic rect 0 0 8 2 4\n"
                                     "SetRelayContext 1234:0010\n"
                                     "Relay68 3 4 5\n");
    const CommandResult r = run("run " + session + " --trace", false);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(section(r.output, "line 1:", "close (the session's end)"),
              "line 1: WriteText \"Hi\" 7\n"
              "line 2: DrawGraphic rect 0 0 8 2 4\n"
              "  HostBindSlot 0x770003 slot 0\n"
              "  HostSlotAddress slot 0 -> 155E:0000\n"
              "  HostBeginGraphic 5 0x0000\n"
              "  HostRenderGraphic 5 record 0218:0228 -> 0x0000\n"
              "  HostBindSlot 0x770003 slot 0\n"
              "  HostSlotAddress slot 0 -> 159A:0000\n"
              "DrawGraphic = 0\n"
              "line 3: SetRelayContext 1234:0010\n"
              "SetRelayContext = 0\n"
              "line 4: Relay68 3 4 5\n"
              "  HostGfx68 5 0x0003 0x0004 0x0005 0x1234 0x0010 -> 0x00000000\n"
              "Relay68 = 0x00000000\n");
    // The open loads the font through the file services and sets the configured mode; the
    // close gives back what the open obtained.
    const std::string open = section(r.output, "open (the session's start)", "line 1:");
    for (const char* line :
         {"\n  HostResolveFile \"TERM8X14.FNT\" -> 0 \"(shipped fonts)/TERM8X14.FNT\"\n",
          "\n  HostOpenFile \"(shipped fonts)/TERM8X14.FNT\" -> 1\n",
          "\n  HostReadFile file 0xF10001 count 0x0E00 to ", " -> 0, 3584 bytes read\n"})
        EXPECT_NE(open.find(line), std::string::npos) << line << "\n" << open;
    EXPECT_TRUE(std::regex_search(open, std::regex("\n  BIOS mode 0x[0-9A-F]{2} -> 0x10\n")))
        << open;
    // A handle reads the same where the host hands it out and where the driver passes it.
    EXPECT_NE(open.find(" -> 0x770002\n"), std::string::npos) << open;
    EXPECT_NE(open.find("\n  HostOpenDevice 0x770002 "), std::string::npos) << open;
    const std::string close = r.output.substr(r.output.find("close (the session's end)"));
    EXPECT_NE(close.find("\n  HostFreeMem "), std::string::npos) << close;
    EXPECT_NE(close.find("\n  HostCloseDevice 5\n  HostUnmapSegment 0xA000\n"), std::string::npos)
        << close;
}

// --trace=ports shows every port write the stats count, --trace=all the window accesses.
TEST_F(Trace, PortsAndWindowAccessesAgreeWithTheStats) {
    const std::string session = file("s.txt", "WriteText \"Hi\" 7\nCursorOn\n");
    const CommandResult r = run("run " + session + " --trace=all --stats", false);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"line 1:", "line 2:"}) {
        SCOPED_TRACE(line);
        const std::string part = section(r.output, line, "stats");
        const std::string stats = r.output.substr(r.output.find("stats", r.output.find(line)));
        std::smatch counts;
        ASSERT_TRUE(std::regex_search(
            stats, counts,
            std::regex("port writes (\\d+), video reads (\\d+), video writes (\\d+)")));
        const std::ptrdiff_t ports =
            std::count(part.begin(), part.end(), '\n') - 2;  // less the heading and window lines
        EXPECT_EQ(std::to_string(ports), counts[1].str()) << part;
        EXPECT_TRUE(
            std::regex_search(part, std::regex("\n  outb 0x3c[0-9a-f] 0x[0-9a-f]{2}\n|\n  outw ")));
        EXPECT_NE(
            part.find("  window reads " + counts[2].str() + ", writes " + counts[3].str() + "\n"),
            std::string::npos)
            << part;
    }
}

}  // namespace
