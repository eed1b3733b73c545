// The tools against hostile files and a hostile system: inputs past their limits, outputs
// that cannot be written whole, a resource whose size word lies, an unusable TMPDIR, and the
// messages all of these give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/font_bytes.h"
#include "tests/tools/command_line.h"

namespace {

using test::gzipped;
using test::putU32;

using tools_test::CommandLine;
using tools_test::CommandResult;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

const std::string SHIPPED = VGACELL_SOURCE_DIR "/configs/vga200-80x25.json";

// A PSF2 font of count glyphs 8 pixels wide, without a Unicode table.
Bytes psf2(uint32_t count, uint32_t height) {
    Bytes f = {0x72, 0xB5, 0x4A, 0x86};
    for (uint32_t word : {0u, 32u, 0u, count, height, height, 8u}) putU32(f, word);
    for (size_t i = 0; i < size_t(count) * height; ++i) f.push_back(uint8_t(i * 7 + 1));
    return f;
}

class HostileFiles : public CommandLine {
   protected:
    // A file of zeros of that size that takes no room on the disk.
    std::string sparse(const std::string& name, uintmax_t size) {
        const std::string at = file(name, "");
        fs::resize_file(at, size);
        return at;
    }
    // args with the tokens NAME replaced by the test folder's files.
    CommandResult play(std::string args, const std::string& prefix = "") {
        for (const std::string name : {"SESSION", "OUT", "DIR"})
            for (size_t at = 0; (at = args.find(name, at)) != std::string::npos;) {
                args.replace(at, name.size(), path(name));
                at += path(name).size();
            }
        return run(args, true, prefix + VGACELL_BINARY);
    }
    // The files in the test folder but the ones the test made.
    std::vector<std::string> leftovers(const std::vector<std::string>& made) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (std::find(made.begin(), made.end(), name) == made.end()) found.push_back(name);
        }
        return found;
    }
};

TEST_F(HostileFiles, InputsPastTheirLimitStopWithTheLimitNamed) {
    file("SESSION", "Nop\n");
    const std::string bigText = sparse("big.txt", (4 << 20) + 1);
    const std::string bigConfig = sparse("big.json", (1 << 20) + 1);
    const std::string bigFont = sparse("big.psf", (16 << 20) + 1);
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"run " + bigText, "more than 4194304 bytes, the most read for a session file"},
        {"run - < /dev/zero", "standard input: more than 4194304 bytes"},
        {"run SESSION --config " + bigConfig, "the most read for a configuration"},
        {"run SESSION --config /dev/zero", "the most read for a configuration"},
        {"config build " + bigConfig + " -o OUT", "the most read for a configuration"},
        {"config dump /dev/zero", "the most read for a configuration"},
        {"vga replay " + bigText, "the most read for a replay file"},
        {"font import " + bigFont + " -o OUT", "the most read for a PSF font"},
        {"font import /dev/zero -o OUT", "the most read for a PSF font"},
        {"run SESSION --image /dev/zero", "the most read for a driver image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = play(c.args);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(path("OUT")));
    }
}

// Under a file-size limit, the way a full disk behaves: the command fails naming the cause,
// leaves no partial file nor a temporary one, and a file that was there stays as it was.
TEST_F(HostileFiles, AWriteCutShortLeavesNoPartialFile) {
    file("SESSION", "WriteText \"Hi\" 7\n");
    const std::string json = path("c.json");
    fs::copy_file(SHIPPED, json);
    const std::string font = file("f.psf", psf2(256, 16));
    const char* limited = "ulimit -f 1; ";  // 512 bytes
    const std::string cases[] = {
        "run SESSION --planes OUT",        "run SESSION --cells OUT",
        "run SESSION --png OUT --scale 8", "demo --png OUT --scale 8",
        "font import " + font + " -o OUT", "config build " + json + " -o OUT",
        "config dump " + json + " -o OUT",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        fs::remove(path("OUT"));
        CommandResult r = play(args, limited);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("cannot write " + path("OUT") + ": File too large"),
                  std::string::npos)
            << r.output;
        EXPECT_FALSE(fs::exists(path("OUT")));
        file("OUT", "kept");
        r = play(args, limited);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(bytes("OUT"), Bytes({'k', 'e', 'p', 't'}));
        EXPECT_EQ(leftovers({"SESSION", "c.json", "f.psf", "OUT"}), std::vector<std::string>{});
    }
}

// A full standard output is one message, the write error, whatever wrote there.
TEST_F(HostileFiles, AFullStandardOutputIsOneMessage) {
    file("SESSION", "WriteText \"Hi\" 7\n");
    const std::string font = file("f.psf", psf2(256, 16));
    const std::string cases[] = {
        "font import " + font + " -o -", "config dump vga200-80x25", "run SESSION --planes -",
        "run SESSION --cells -",         "run SESSION --png -",      "demo --png -",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const CommandResult r = play(args + " 2>&1 >/dev/full");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("cannot write standard output: No space left on device\n"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
}

// Outputs are checked before the session plays: nothing is printed of its results.
TEST_F(HostileFiles, AnOutputThatCannotBeMadeFailsBeforeTheSessionPlays) {
    file("SESSION", "ReportTwo\n");
    fs::create_directories(path("DIR"));
    const struct {
        std::string options;
        std::string message;
    } cases[] = {
        {"--png DIR/", "cannot write " + path("DIR") + "/: expected a file, not a folder"},
        {"--png DIR", "cannot write " + path("DIR") + ": expected a file, not a folder"},
        {"--png /nonexistent/x.png", "cannot write /nonexistent/x.png: No such file or directory"},
        {"--planes /nonexistent/x", "cannot write /nonexistent/x: No such file or directory"},
        {"--cells DIR", "expected a file, not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const CommandResult r = play("run SESSION " + c.options);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("ReportTwo ="), std::string::npos) << r.output;
    }
    const CommandResult r = play("vga replay SESSION --png /nonexistent/x.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("/nonexistent/x.png: No such"), std::string::npos) << r.output;
}

// The shipped fonts need no temporary folder: a run works whatever TMPDIR is, and one ended
// by a signal leaves nothing behind.
TEST_F(HostileFiles, ARunNeedsNoTemporaryFolder) {
    file("SESSION", "WriteText \"Hi\" 7\n");
    const std::string notAFolder = file("tmpfile", "x");
    fs::create_directories(path("DIR"));
    for (const std::string& tmpdir : {std::string("/nonexistent"), notAFolder}) {
        SCOPED_TRACE(tmpdir);
        for (const char* args : {"run SESSION", "demo --png OUT"}) {
            const CommandResult r = play(args, "TMPDIR=" + tmpdir + " ");
            EXPECT_EQ(r.status, 0) << r.output;
        }
    }
    // Too small a file-size limit for a copy of a font.
    EXPECT_EQ(play("run SESSION", "ulimit -f 2; ").status, 0);
    std::string lines;
    for (int i = 0; i < 3000; ++i) lines += "DrawGraphic rect 0 0 1 1 1\n";
    file("SESSION", lines);
    play("run SESSION & sleep 0.3; kill -TERM $!; wait", "TMPDIR=" + path("DIR") + " ");
    EXPECT_TRUE(fs::is_empty(path("DIR")));
}

// The driver trusts a resource's size word for its length; the tools refuse one that is not.
TEST_F(HostileFiles, ARunRefusesAResourceWhoseSizeWordIsNotItsLength) {
    ASSERT_EQ(play("config build " + SHIPPED + " -o OUT").status, 0);
    const Bytes whole = bytes("OUT");
    file("SESSION", "Nop\n");
    Bytes longer = whole;
    longer.resize(whole.size() + 10, 0);
    const struct {
        const char* name;
        Bytes resource;
        std::string message;
    } cases[] = {
        {"prefix.res", Bytes(whole.begin(), whole.begin() + 45),
         "the size word says " + std::to_string(whole.size()) + " bytes, the resource holds 45"},
        {"longer.res", longer,
         "the size word says " + std::to_string(whole.size()) + " bytes, the resource holds " +
             std::to_string(longer.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r = play("run SESSION --config " + file(c.name, c.resource));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("fault"), std::string::npos) << r.output;
    }
}

TEST_F(HostileFiles, MessagesQuoteInputCutAndEscaped) {
    const std::string huge(1 << 18, '9');
    const std::string token(60000, '9');  // in a line of the most the readers take
    const struct {
        const char* name;
        std::string text;
        const char* command;
        const char* message;
    } cases[] = {
        {"r.txt", "outb 0x3C4 " + token + "\n", "vga replay", "got '9999"},
        {"s.txt", "SetPosition " + token + " 0\n", "run", "found '9999"},
        {"e.txt", "\xEFNop\n", "run", "found '\\xEFNop'"},
        {"bad.json", "[\xEF]", "config build", "unexpected character '\\xEF'"},
        {"twice.json", "{\"" + huge + "\": 1, \"" + huge + "\": 2}", "config build", "given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r = play(std::string(c.command) + " " + file(c.name, c.text) +
                                     (std::string(c.command) == "config build" ? " -o OUT" : ""));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output.substr(0, 200);
        EXPECT_LT(r.output.size(), 400u);
        EXPECT_EQ(r.output.find('\xEF'), std::string::npos);
    }
}

// Frames that cannot be written stop the session at the first.
TEST_F(HostileFiles, FramesStopAtTheFirstThatCannotBeWritten) {
    file("SESSION", "WriteText \"Hi\" 7\nWriteText \"there\" 7\nFillBlank 5 2 1\n");
    const CommandResult r = play("run SESSION --frames DIR --scale 16", "ulimit -f 1; ");
    EXPECT_EQ(r.status, 1) << r.output;
    size_t errors = 0;
    for (size_t at = 0; (at = r.output.find("cannot write", at)) != std::string::npos; ++at)
        ++errors;
    EXPECT_EQ(errors, 1u) << r.output;
    EXPECT_NE(r.output.find("0001-WriteText.png: File too large"), std::string::npos) << r.output;
}

TEST_F(HostileFiles, AFailedOpenNamesTheShippedFontsAsTheTraceDoes) {
    file("SESSION", "Nop\n");
    const CommandResult r = play("run SESSION --fail HostOpenFile");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("HostOpenFile \"(shipped fonts)/TERM8X14.FNT\": failed on request"),
              std::string::npos)
        << r.output;
}

TEST_F(HostileFiles, CallNumbersOutOfRangeAreUsageErrors) {
    file("SESSION", "Nop\n");
    for (const char* number : {"-1", "0", "99999999999999999999", "1000000000", "12x", "0x10"}) {
        SCOPED_TRACE(number);
        for (const std::string option : {"--fail-call ", "--fail HostAllocMem:"}) {
            const CommandResult r = play("run SESSION " + option + number);
            EXPECT_EQ(r.status, 2) << r.output;
        }
    }
    EXPECT_EQ(play("run SESSION --fail-call 999999999").status, 0);
}

// A font no configuration can open is refused unless asked for; a gzip file of several
// members is read whole, as gzip reads it, and bytes after the last member are refused.
TEST_F(HostileFiles, FontImportRefusesWhatNoConfigurationOpens) {
    const Bytes big = psf2(4096, 16);  // 65536 glyph bytes
    const std::string bigFont = file("big.psf", big);
    CommandResult r = play("font import " + bigFont + " -o OUT");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("65536 bytes; no configuration opens more than 49259"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(path("OUT")));
    r = play("font import " + bigFont + " -o OUT --any-size");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(bytes("OUT").size(), 65536u);

    const Bytes plain = psf2(256, 16);
    const size_t half = plain.size() / 2;
    Bytes members = gzipped(Bytes(plain.begin(), plain.begin() + long(half)));
    const Bytes second = gzipped(Bytes(plain.begin() + long(half), plain.end()));
    members.insert(members.end(), second.begin(), second.end());
    r = play("font import " + file("two.psf.gz", members) + " -o OUT");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(bytes("OUT"), Bytes(plain.begin() + 32, plain.end()));
    Bytes trailing = gzipped(plain);
    trailing.insert(trailing.end(), {0, 0, 0});
    r = play("font import " + file("trailing.psf.gz", trailing) + " -o OUT2");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("3 bytes after the end of the gzip stream"), std::string::npos)
        << r.output;
}

// Each DrawGraphic line hands the driver a graphic object the host makes for the call; the
// host lets go of it after, so a long session neither fills the host's memory nor slows
// down as it goes.
TEST_F(HostileFiles, ALongSessionOfGraphicsRunsClean) {
    std::string lines;
    for (int i = 0; i < 7000; ++i) lines += "DrawGraphic rect 0 0 1 1 1\n";
    file("SESSION", lines);
    const CommandResult r = play("run SESSION");
    EXPECT_EQ(r.status, 0) << r.output.substr(0, 400);
    EXPECT_EQ(r.output.find("HostBindSlot"), std::string::npos);
}

}  // namespace
