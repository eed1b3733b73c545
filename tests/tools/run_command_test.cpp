// vgacell run as a person runs it: session files through the built command, checked on the
// planes and cells it writes, its printed results, its errors and exit codes.
#include <gtest/gtest.h>

#include <regex>

#include "tests/tools/command_line.h"

namespace {

namespace fs = std::filesystem;
using tools_test::CommandResult;

// Runs sessions given as text and loads the two memory dumps they leave, so that tests can compare
// whole screens or look at single cells and pixels.
class RunCommand : public tools_test::CommandLine {
   protected:
    // Plays a session and returns its planes and cells.
    void play(const std::string& session, std::vector<uint8_t>& planes,
              std::vector<uint8_t>& cells) {
        const std::string s = file("play.txt", session);
        const CommandResult r =
            run("run " + s + " --planes " + path("p.bin") + " --cells " + path("c.bin"));
        // The ASSERT macros need a function that returns void, which is why the dumps come back
        // through references. A failed one leaves this helper only, not the test that called it.
        ASSERT_EQ(r.status, 0) << r.output;
        planes = bytes("p.bin");
        cells = bytes("c.bin");
        // Four planes of 128 KB follow one another in the first file. The second has one byte per
        // cell, 128 to a row, so a cell is found at row * 128 + column.
        ASSERT_EQ(planes.size(), 4u * 0x20000);
        ASSERT_EQ(cells.size(), 16256u);
    }

    // Gathers one bit from each plane into a colour from 0 to 15, plane 0 giving the lowest bit. A
    // line takes 128 bytes and its leftmost pixel is the top bit of a byte: x 300, y 101 is byte
    // 101 * 128 + 37 = 12965, mask 0x80 >> 4 = 0x08. Both coordinates must stay below 1024, or the
    // index runs into the next line or plane.
    static uint8_t pixel(const std::vector<uint8_t>& planes, int x, int y) {
        uint8_t value = 0;
        for (int p = 0; p < 4; ++p)
            if (planes[size_t(p) * 0x20000 + size_t(y) * 128 + size_t(x / 8)] & (0x80 >> (x % 8)))
                value |= uint8_t(1 << p);
        return value;
    }
};

TEST_F(RunCommand, TextWrittenInPiecesEqualsTextWrittenAtOnce) {
    std::vector<uint8_t> planesA, cellsA, planesB, cellsB;
    // The second piece has no position of its own, so it lands right only if the first left the
    // position seven cells on, at column 10.
    play("SetPosition 3 2\nWriteText \"Hello, \" 2\nWriteText \"world\" 2\n", planesA, cellsA);
    play("SetPosition 3 2\nWriteText \"Hello, world\" 2\n", planesB, cellsB);
    EXPECT_EQ(cellsA, cellsB);
    EXPECT_EQ(planesA, planesB);
    // The twelve characters fill columns 3 to 14 of row 2, so index 259 is the first of them and
    // column 15 the first cell after them.
    EXPECT_EQ(cellsA[2 * 128 + 3], 0x02);       // foreground 2, group 0, not blank
    EXPECT_EQ(cellsA[2 * 128 + 3 + 12], 0x20);  // blank after the text
}

TEST_F(RunCommand, ABlockMoveEqualsWritingAtTheDestination) {
    std::vector<uint8_t> planesA, cellsA, planesB, cellsB;
    // Writing moves the position on, so it is set again before the move and before the fill. The
    // fill blanks the source row; without it the old text would remain in row 5 and the two
    // screens would differ.
    play(
        "SetPosition 0 5\nWriteText \"moved line\" 3\nSetPosition 0 5\nMoveBlock 80 1 0 4\n"
        "SetPosition 0 5\nFillBlank 80 1 0\n",
        planesA, cellsA);
    play("SetPosition 0 4\nWriteText \"moved line\" 3\n", planesB, cellsB);
    EXPECT_EQ(cellsA, cellsB);
    EXPECT_EQ(planesA, planesB);
}

TEST_F(RunCommand, FieldsBackgroundsAndGraphicsReachThePlanes) {
    std::vector<uint8_t> planes, cells;
    // The lead of -2 drops "xy", so 'A' falls in column 0 and the rest of the six-cell field is
    // blank. The background change covers only columns 0 to 2. Both shapes start at x 300, in the
    // middle of a byte, so their edges need partial bytes.
    play(
        "SetPosition 0 1\nWriteField \"xyAB\" 1 -2 6\nSetPosition 0 1\nSetBackground 3 1 2\n"
        "DrawGraphic rect 300 100 16 4 12; span 300 120 5 9\n",
        planes, cells);
    // A cell byte has the colour in its low three bits, the group above them and 0x20 for blank:
    // colour 1 in group 2 is 1 + (2 << 3) = 0x11, and a blank in group 2 is 0x20 + 0x10 = 0x30.
    EXPECT_EQ(cells[128 + 0], 0x11);  // 'A' in colour 1, group 2
    EXPECT_EQ(cells[128 + 1], 0x11);
    EXPECT_EQ(cells[128 + 2], 0x30);  // blank, group 2
    EXPECT_EQ(cells[128 + 3], 0x20);  // blank, group 0: outside the background change
    for (int x = 300; x < 316; ++x) EXPECT_EQ(pixel(planes, x, 101), 12) << x;
    // Widths count pixels from the start: 16 from 300 ends at 315, and the span of 5 ends at 304,
    // so 316 and 305 must still be background.
    EXPECT_EQ(pixel(planes, 316, 101), 0);
    EXPECT_EQ(pixel(planes, 304, 120), 9);
    EXPECT_EQ(pixel(planes, 305, 120), 0);
}

TEST_F(RunCommand, PrintsResultsAndStats) {
    // The doubled backslashes put the escapes into the file as text, and the session parser turns
    // them into bytes. The string is then five bytes long but measures 4, so width is not simply
    // the byte count.
    const std::string s = file("r.txt",
                               "GetInfo\nTextWidth \"ab\\x10\\x11x\"\nTextFit \"ABCDE\" 3\n"
                               "ReportTwo\nRelay64 1 2\nDrawGraphic\nInvalidateBlanks\n");
    const CommandResult r = run("run " + s + " --stats");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("GetInfo = 50 00 18 00"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("TextWidth = 4\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("TextFit = 3, 3 bytes fit\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ReportTwo = 2\n"), std::string::npos);
    EXPECT_NE(r.output.find("Relay64 = 0x00000000\n"), std::string::npos);
    EXPECT_NE(r.output.find("DrawGraphic = 0\n"), std::string::npos);
    EXPECT_NE(r.output.find("InvalidateBlanks = 2\n"), std::string::npos);
    EXPECT_NE(r.output.find("stats 1 GetInfo: port writes 0, video reads 0, video writes 0"),
              std::string::npos);
    // The lines, the session's open and close among them, add up to the totals.
    const std::regex counts(
        "stats ([^:]+): port writes (\\d+), video reads (\\d+), video writes (\\d+)");
    unsigned long long sum[3] = {}, total[3] = {};
    std::vector<std::string> names;
    for (auto at = std::sregex_iterator(r.output.begin(), r.output.end(), counts);
         at != std::sregex_iterator(); ++at) {
        // The first group is the label, such as "1 GetInfo", and groups 2 to 4 are the counts. The
        // line labelled "total" is kept apart, and the others are added up for comparison with it.
        unsigned long long* into = (*at)[1] == "total" ? total : sum;
        if ((*at)[1] != "total") names.push_back((*at)[1]);
        for (int i = 0; i < 3; ++i) into[i] += std::stoull((*at)[i + 2]);
    }
    // Calling front or back on an empty vector is undefined, so the test stops here if the pattern
    // matched too little.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.front(), "open");
    EXPECT_EQ(names.back(), "close");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sum[i], total[i]) << i;
    // Sums of zero would agree with a total of zero, so this makes sure that something was
    // counted.
    EXPECT_NE(total[0], 0u);
}

TEST_F(RunCommand, ReopensAfterClose) {
    // ReportTwo stands between Close and Open to show that it is accepted while the driver is
    // closed.
    const std::string s =
        file("r.txt", "WriteText \"a\" 1\nClose\nReportTwo\nOpen\nWriteText \"b\" 1\n");
    const CommandResult r = run("run " + s + " --cells " + path("c.bin"));
    ASSERT_EQ(r.status, 0) << r.output;
    // The byte records colour and blankness but not the character: 0x01 means that the first cell
    // shows something in colour 1 after the reopening.
    EXPECT_EQ(bytes("c.bin")[0], 0x01);
}

TEST_F(RunCommand, ErrorsNameTheLineAndDrawNothing) {
    struct Case {
        const char* session;
        const char* message;
    } cases[] = {
        {"SetPosition 1 1\nWriteText \"abc\" 1\nErase 1\n",
         "bad.txt:3: expected more arguments for Erase"},
        {"Frobnicate\n", "bad.txt:1: expected an entry name, found 'Frobnicate'"},
        {"DrawGraphic rect 1 2 3\n", "bad.txt:1: item 1"},
        {"Close\nWriteText \"a\" 1\n",
         "bad.txt:2: expected Open before WriteText: the driver is closed"},
        {"Open\n", "bad.txt:1: expected Close before Open: the driver is open"},
    };
    // The cases share one folder and one output name, so a picture made by any of them would be
    // noticed. The first case has two good lines before its bad one, and even then nothing may be
    // written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        const std::string s = file("bad.txt", c.session);
        const CommandResult r = run("run " + s + " --png " + path("out.png"));
        EXPECT_EQ(r.status, 1);
        // The message is searched for anywhere in the output, because the file name in it may be
        // preceded by its folder.
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(path("out.png")));
    }
}

// The codes separate causes: 0 for success and for help, 2 for a command line that is wrong in
// itself, and 1 for a file that is missing or cannot be parsed.
TEST_F(RunCommand, ExitCodes) {
    const std::string good = file("good.txt", "Nop\n");
    EXPECT_EQ(run("run " + good).status, 0);
    EXPECT_EQ(run("run --help").status, 0);
    EXPECT_EQ(run("run").status, 2);
    EXPECT_EQ(run("run " + good + " --bogus").status, 2);
    EXPECT_EQ(run("run " + path("missing.txt")).status, 1);
    // The JSON text breaks off after a key, so parsing fails and the message has to name the
    // configuration, not the session.
    const std::string broken = file("broken.json", "{\n  \"version\": \n");
    const CommandResult r = run("run --config " + broken + " " + good);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("broken.json:"), std::string::npos) << r.output;
    EXPECT_EQ(run("frobnicate").status, 2);
    EXPECT_EQ(run("--help").status, 0);
}

TEST_F(RunCommand, ADriverThatDoesNotOpenFails) {
    // The embedded configuration with its font missing: the open returns 1.
    const std::string good = file("good.txt", "Nop\n");
    // The folder has to exist, so that the missing font is what fails and not the folder itself.
    fs::create_directories(path("empty"));
    const CommandResult r = run("run --font-dir " + path("empty") + " " + good);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("the driver did not open: status 1"), std::string::npos) << r.output;
}

// Sessions of the DOS runs (tests/dos/sessions/) on the 16-bit image in the emulated CPU: the
// same planes, cells and printed results as the native build.
TEST_F(RunCommand, TheImageGivesTheSameResultsAsTheNativeBuild) {
    const char* const sessions[] = {"text", "move", "fields", "results", "cursor", "reopens"};
    for (const char* name : sessions) {
        SCOPED_TRACE(name);
        const std::string s =
            std::string(VGACELL_SOURCE_DIR) + "/tests/dos/sessions/" + name + ".txt";
        const CommandResult native =
            run("run " + s + " --planes " + path("n.bin") + " --cells " + path("nc.bin"), false);
        const CommandResult image =
            run("run --image " + std::string(VGACELL_IMAGE_PATH) + " " + s + " --planes " +
                    path("i.bin") + " --cells " + path("ic.bin"),
                false);
        // Both runs must succeed before they are compared, since two runs that failed in the same
        // way would also agree.
        ASSERT_EQ(native.status, 0) << native.output;
        ASSERT_EQ(image.status, 0) << image.output;
        EXPECT_EQ(native.output, image.output);
        EXPECT_TRUE(bytes("n.bin") == bytes("i.bin"));
        EXPECT_TRUE(bytes("nc.bin") == bytes("ic.bin"));
    }
}

// The demo takes no session file. Only success and a plausible file size are checked here, not
// what the picture shows.
TEST_F(RunCommand, DemoWritesItsPicture) {
    const CommandResult r = run("demo --png " + path("demo.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GT(bytes("demo.png").size(), 1000u);
}

}  // namespace
