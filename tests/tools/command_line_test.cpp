// The one option parser of every command: the forms of options, '-' and '--', help for every
// command and group, the version, usage errors in one style and the system's errors.
#include <gtest/gtest.h>

#include "tests/tools/command_line.h"

namespace {

using tools_test::CommandLine;
using tools_test::CommandResult;
namespace fs = std::filesystem;

// Adds nothing to the fixture but a suite name of its own, which SetUp also builds into the name
// of the temporary folder.
class OptionParser : public CommandLine {};

// Each row is one run through the shell. Status 2 marks a command line that is itself wrong; 1
// means the line was understood but a file, a configuration name or the session's content could
// not be used.
TEST_F(OptionParser, CommandLinesGiveTheirExitCodeAndFirstLine) {
    // The inputs are as small as the first lines allow: the session makes one call that prints
    // "TextWidth = 2", and the replay sets mode 0x12 so that getmode has a known value to print.
    const std::string session = file("s.txt", "TextWidth \"ab\"\n");
    file("r.txt", "bios setmode 0x12\nbios getmode\n");
    // The entry name is in lower case on purpose, for the row that expects the line number and the
    // suggestion 'WriteText'.
    file("lower.txt", "writetext \"ab\" 7\n");
    const std::string json = std::string(VGACELL_SOURCE_DIR) + "/configs/vga200-80x25.json";
    const struct {
        std::string args;  // S: the session, R: the replay script, J: a JSON configuration, D: the
                           // test folder
        int status;
        // Only the start has to match, so wording after it may change freely. An empty string
        // matches any output and leaves the status as the row's one check.
        std::string firstLine;  // the start of the first line printed
    } cases[] = {
        {"--version", 0, "vgacell 1.0.0"},
        {"--help", 0, "vgacell: a loadable display driver"},
        {"", 2, "vgacell: A subcommand is required"},
        {"frob", 2, "vgacell: unknown command 'frob'"},
        {"config --help", 0, "build, print and list configuration resources"},
        {"config", 2, "vgacell config: A subcommand is required"},
        {"config build --help", 0, "build the binary configuration resource"},
        {"config dump --help", 0, "print a configuration"},
        {"config list --help", 0, "list the shipped configurations"},
        {"font --help", 0, "convert fonts"},
        {"font import --help", 0, "convert a PSF1 or PSF2 font"},
        {"font show --help", 0, "draw a font's glyph table"},
        {"font export --help", 0, "write a raw font as a PSF2 font"},
        {"vga --help", 0, "the VGA model on its own"},
        {"vga replay --help", 0, "replay a file of port"},
        {"run --help", 0, "open the driver on the bench"},
        {"demo --help", 0, "play the built-in demo session"},
        {"show --help", 0, "draw a screen dump written on DOS"},
        // Options as --opt=value and --opt value, '-' for standard input, '--'.
        {"run S --config vga480-colour-80x30", 0, "TextWidth = 2"},
        {"run --config=vga480-colour-80x30 S", 0, "TextWidth = 2"},
        {"run --config=" + json + " - < S", 0, "TextWidth = 2"},
        {"run -- - < S", 0, "TextWidth = 2"},
        {"vga replay - < R", 0, "bios getmode = 0x12"},
        {"config build J -o - | wc -c", 0, ""},
        {"config dump vga200-80x25", 0, "{"},
        {"config build - -o D/o.res < J", 0, ""},
        // Usage errors: the command's name, exit 2.
        {"run", 2, "vgacell run: SESSION is required"},
        {"run S --colour", 2, "vgacell run: unknown option '--colour'"},
        // What the parser cannot place is named, in the order given, with what it may stand for.
        {"--verison", 2, "vgacell: unknown option '--verison'; did you mean '--version'?"},
        {"-v", 2, "vgacell: unknown option '-v'; did you mean '--version'?"},
        {"--help-all", 2, "vgacell: unknown option '--help-all'; did you mean '--help'?"},
        {"config lst", 2, "vgacell config: unknown command 'lst'; did you mean 'list'?"},
        {"font imprt x", 2, "vgacell font: unknown command 'imprt'; did you mean 'import'?"},
        {"vga --frob", 2, "vgacell vga: unknown option '--frob'"},
        {"rn S", 2, "vgacell: unknown command 'rn'; did you mean 'run'?"},
        {"run S one two three", 2, "vgacell run: these arguments were not expected: one two three"},
        {"run S --confg x", 2, "vgacell run: unknown option '--confg'; did you mean '--config'?"},
        {"run S --config vga480", 1,
         "vgacell run: cannot read vga480: No such file or directory, nor is it the name of a "
         "shipped configuration; did you mean 'vga480-colour-80x30' or 'vga480-mono-80x25'?"},
        {"run S --config VGA200-80x25", 1,
         "vgacell run: cannot read VGA200-80x25: No such file or directory, nor is it the name "
         "of a shipped configuration; did you mean 'vga200-80x25'?"},
        {"run D/lower.txt", 1,
         "vgacell run: D/lower.txt:1: expected an entry name, found 'writetext'; did you mean "
         "'WriteText'?"},
        {"run S --scale 2x", 2, "vgacell run: --scale: '2x' is not a whole number (expected 1-16)"},
        {"run S --scale 17", 2, "vgacell run: --scale: 17 is not in the range 1-16"},
        {"run S --png", 2, "vgacell run: --png: 1 required OUT missing"},
        {"run S --trace=pixels", 2, "vgacell run: --trace: pixels not in {services,ports,all}"},
        {"run S --fail HostDance", 2, "vgacell run: --fail HostDance: expected a host service"},
        {"run S --fail ReadFile:0", 2, "vgacell run: --fail ReadFile:0: expected SERVICE or"},
        {"config build J", 2, "vgacell config build: --output is required"},
        {"font import D/x.psf -o D/x.fnt --height 21", 2,
         "vgacell font import: --height: 21 is not in the range 1-20"},
        {"font import D/x.psf D/y.psf -o D/x.fnt", 2,
         "vgacell font import: several input fonts are merged only with --cp437"},
        {"demo --config J", 2, "vgacell demo: unknown option '--config'"},
        // The system's errors: exit 1.
        {"run D/none.txt", 1, "vgacell run: cannot read D/none.txt: No such file or directory"},
        {"config dump D/none.res", 1,
         "vgacell config dump: cannot read D/none.res: No such file or directory"},
        {"config dump none", 1,
         "vgacell config dump: cannot read none: No such file or directory, nor is it the name of "
         "a shipped configuration"},
        {"vga replay D/none.txt", 1,
         "vgacell vga replay: cannot read D/none.txt: No such file or directory"},
        {"config build J -o D/no/such/folder.res", 1,
         "vgacell config build: cannot write D/no/such/folder.res: No such file or directory"},
    };
    // Puts real paths in place of the marks, in the arguments and in the expected line alike,
    // since error messages quote a path as it was typed. A mark after '=' is not replaced, which
    // is why the --config= row joins json in directly.
    const auto expand = [&](std::string text) {
        // The first pair spells out its type so that the type of the list can be deduced; the
        // other pairs are converted to it.
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"S", session},
                                          {"R", path("r.txt")},
                                          {"J", json},
                                          {"D", dir_.string()}}) {
            // The header has no step: both branches of the body must move at forward, or the same
            // mark would be found for ever.
            for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos;) {
                // A mark counts only as a word of its own, or as the first part of a path. In "run
                // S --scale 17" the S is replaced; in "SESSION" it stays, because an E follows.
                const bool word =
                    (at == 0 || text[at - 1] == ' ') &&
                    (at + 1 == text.size() || text[at + 1] == ' ' || text[at + 1] == '/');
                if (word) {
                    text.replace(at, 1, value);
                    // Jumps over the inserted path, so that a letter inside it is not taken for
                    // the same mark again.
                    at += value.size();
                } else {
                    ++at;
                }
            }
        }
        return text;
    };
    for (const auto& c : cases) {
        const std::string args = expand(c.args);
        SCOPED_TRACE(args);
        // run merges standard error into the output by default, so the first line is the error
        // message when a command fails.
        const CommandResult r = run(args);
        EXPECT_EQ(r.status, c.status) << r.output;
        // rfind from position 0 can match only at the very start, which makes 0 mean "begins
        // with".
        EXPECT_EQ(r.firstLine().rfind(expand(c.firstLine), 0), 0u) << r.output;
    }
}

// Output that cannot be written is a failure with its reason, whatever the command.
TEST_F(OptionParser, AnUnwritableStandardOutputFails) {
    // The commands below differ in what they print, and each needs valid input, so that the failed
    // write is the one reason left for status 1.
    const std::string session = file("s.txt", "TextWidth \"ab\"\n");
    const std::string replay = file("r.txt", "bios getmode\n");
    for (const std::string& args :
         {std::string("config dump vga200-80x25"), "run " + session, "vga replay " + replay,
          "run " + session + " --cells -", std::string("config list")}) {
        SCOPED_TRACE(args);
        // On Linux, every write to /dev/full fails for lack of space. The redirection stands
        // inside the braces that run adds, so it takes standard output alone and the error message
        // still reaches the pipe.
        const CommandResult r = run(args + " > /dev/full");
        EXPECT_EQ(r.status, 1);
        // Short output can wait in a stream's buffer until it is flushed, so the failure may show
        // only at the end of the run. The reason must be reported even then.
        EXPECT_NE(r.output.find("cannot write standard output: No space left on device"),
                  std::string::npos)
            << r.output;
    }
}

// The help names what each word is, once: positionals by their name, a flag's optional
// value as it is typed, entry arguments by what they mean.
TEST_F(OptionParser, HelpTextsNameEachWordOnce) {
    for (const std::string command : {"run", "vga replay", "font import", "config build"}) {
        SCOPED_TRACE(command);
        const CommandResult r = run(command + " --help");
        // ASSERT rather than EXPECT: the checks below look for words that must be absent, and they
        // would pass on an empty or failed help. It ends the whole test, not just this command.
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("FILE FILE"), std::string::npos) << r.output;
        // A brace would mean that a set of choices is listed in the style of the --trace error,
        // {services,ports,all}, instead of as typed.
        EXPECT_EQ(r.output.find('{'), std::string::npos) << r.output;
    }
    const CommandResult r = run("run --help");
    // The spaces and line ends are part of the check: two spaces of indent before each item, and
    // for the entries a line end right after the last argument, so nothing may follow it.
    for (const char* shown :
         {"  SESSION REQUIRED ", "  --trace[=ports|all] ", "  SetPosition COLUMN ROW\n",
          "  WriteField \"TEXT\" COLOUR LEAD WIDTH\n"})
        EXPECT_NE(r.output.find(shown), std::string::npos) << shown << "\n" << r.output;
    // The leading space limits this to a word that begins with WORD, as a bare placeholder for an
    // argument would.
    EXPECT_EQ(r.output.find(" WORD"), std::string::npos) << r.output;
}

// A build that made only the executable says how to stage the data it looks for.
TEST_F(OptionParser, AnUnstagedBuildNamesTheDataTarget) {
    // Lays out a folder like that of a CMake build, with the executable and a CMakeCache.txt but
    // no data beside them.
    fs::create_directories(dir_ / "build-demo");
    fs::copy_file(VGACELL_BINARY, dir_ / "build-demo" / "vgacell");
    file("build-demo/CMakeCache.txt", "");
    // The third argument goes into the shell line as it is, so it can carry env in front of the
    // binary. Without -u, a data folder set for the test run would reach the copy and the listing
    // could succeed.
    const CommandResult r =
        run("config list", true, "env -u VGACELL_DATA_DIR " + path("build-demo/vgacell"));
    EXPECT_EQ(r.status, 1);
    // The working directory is not changed, so the path of the executable is the only lead to
    // build-demo. The message must name that folder in full, inside a command that can be pasted.
    EXPECT_NE(r.output.find("'cmake --build " + path("build-demo") + " --target vgacell_data'"),
              std::string::npos)
        << r.output;
}

}  // namespace
