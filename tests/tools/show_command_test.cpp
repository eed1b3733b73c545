// vgacell show: a dump of the planes drawn as vgacell run --png draws the screen it came from.
#include <gtest/gtest.h>

#include "tests/tools/command_line.h"

namespace {

using tools_test::CommandResult;

// Cuts a full dump down to the smaller form, so both kinds can be tested from one run.
class ShowCommand : public tools_test::CommandLine {
   protected:
    // The planes a DOS host without the bank register writes: the first 64 KB of each.
    void collapse(const std::string& from, const std::string& to) {
        const std::vector<uint8_t> planes = bytes(from);
        std::vector<uint8_t> collapsed;
        // Planes start 0x20000 bytes apart and the first half of each is kept: for plane 1 that is
        // 0x20000 to 0x2FFFF. The result is 262144 bytes long.
        for (size_t plane = 0; plane < 4; ++plane)
            collapsed.insert(collapsed.end(), planes.begin() + plane * 0x20000,
                             planes.begin() + plane * 0x20000 + 0x10000);
        file(to, collapsed);
    }
};

TEST_F(ShowCommand, DrawsADumpAsTheRunThatMadeItDrewTheScreen) {
    const std::string session =
        file("s.txt", "WriteText \"Hello\" 14\nDrawGraphic rect 10 10 100 50 4\nCursorOn\n");
    // At 128 bytes a line, 480 lines need 61440 bytes of each plane, so both modes fit in the 64
    // KB that the smaller dump keeps.
    for (const std::string config : {"vga480-colour-80x30", "vga350-colour-80x25"}) {
        SCOPED_TRACE(config);
        const CommandResult made = run("run " + session + " --config " + config + " --png " +
                                       path("run.png") + " --planes " + path("planes.bin") +
                                       " --cells " + path("cells.bin") + " --scale 2 --aspect");
        ASSERT_EQ(made.status, 0) << made.output;
        collapse("planes.bin", "collapsed.bin");
        // Each entry lists the files to pass, separated by a space. The smaller dump goes in
        // without a cell file, so the planes alone must be enough to draw from.
        for (const std::string dump : {"planes.bin cells.bin", "collapsed.bin"}) {
            SCOPED_TRACE(dump);
            const CommandResult shown =
                run("show " + path(dump.substr(0, dump.find(' '))) +
                    (dump.find(' ') == std::string::npos ? "" : " " + path("cells.bin")) +
                    " --config " + config + " --png " + path("show.png") + " --scale 2 --aspect");
            ASSERT_EQ(shown.status, 0) << shown.output;
            // Whole files are compared, which works because both commands get the same
            // configuration, scale and aspect options.
            EXPECT_EQ(bytes("show.png"), bytes("run.png"));
        }
    }
}

TEST_F(ShowCommand, RefusesWhatIsNotADumpOfTheMode) {
    const std::string session = file("s.txt", "WriteText \"Hi\" 7\n");
    // This mode shows 768 lines, 768 * 128 = 98304 bytes of each plane, more than the smaller dump
    // holds. That makes the third case fail.
    ASSERT_EQ(run("run " + session + " --config svga768-128x54 --planes " + path("planes.bin") +
                  " --cells " + path("cells.bin"))
                  .status,
              0);
    collapse("planes.bin", "collapsed.bin");
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"D/cells.bin --png D/x.png",
         "vgacell show: D/cells.bin: 16256 bytes; expected the four planes, 524288 bytes"},
        {"D/planes.bin D/planes.bin --png D/x.png",
         "vgacell show: D/planes.bin: 524288 bytes; expected the cell store, 16256"},
        {"D/collapsed.bin --config svga768-128x54 --png D/x.png",
         "vgacell show: the planes hold 65536 bytes each (an adapter without the bank register), "
         "but this mode shows 98304"},
        {"D/none.bin --png D/x.png", "vgacell show: cannot read D/none.bin: No such file"},
        {"D/planes.bin", "vgacell show: --png is required"},
    };
    for (const auto& c : cases) {
        std::string args = c.args, message = c.message;
        // D/ stands for the test's folder, which is known only at run time. The inner loop goes on
        // until none is left, as one command can name three files.
        for (std::string* text : {&args, &message})
            for (size_t at; (at = text->find("D/")) != std::string::npos;)
                text->replace(at, 2, dir_.string() + "/");
        SCOPED_TRACE(args);
        const CommandResult r = run("show " + args);
        EXPECT_NE(r.status, 0);
        // Searching backwards from position 0 matches only at the start, so the line may go on
        // after the expected text, as a system error message can.
        EXPECT_EQ(r.firstLine().rfind(message, 0), 0u) << r.output;
    }
}

}  // namespace
