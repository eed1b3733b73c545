// The one option parser of every command: the forms of options, '-' and '--', help for every
// command and group, the version, usage errors in one style and the system's errors.
#include <gtest/gtest.h>

#include "tests/tools/command_line.h"

namespace {

using tools_test::CommandLine;
using tools_test::CommandResult;

class OptionParser : public CommandLine {};

TEST_F(OptionParser, CommandLinesGiveTheirExitCodeAndFirstLine) {
    const std::string session = file("s.txt", "TextWidth \"ab\"\n");
    file("r.txt", "bios setmode 0x12\nbios getmode\n");
    const std::string json = std::string(VGACELL_SOURCE_DIR) + "/configs/vga200-80x25.json";
    const struct {
        std::string args;  // S: the session, R: the replay script, J: a JSON configuration, D: the
                           // test folder
        int status;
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
        {"vga --help", 0, "the VGA model on its own"},
        {"vga replay --help", 0, "replay a file of port"},
        {"run --help", 0, "open the driver on the bench"},
        {"demo --help", 0, "play the built-in demo session"},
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
        {"run S --colour", 2, "vgacell run: The following argument was not expected: --colour"},
        {"run S --png", 2, "vgacell run: --png: 1 required OUT missing"},
        {"run S --trace=pixels", 2, "vgacell run: --trace: pixels not in {services,ports,all}"},
        {"run S --fail HostDance", 2, "vgacell run: --fail HostDance: expected a host service"},
        {"run S --fail ReadFile:0", 2, "vgacell run: --fail ReadFile:0: expected SERVICE or"},
        {"config build J", 2, "vgacell config build: --output is required"},
        {"font import D/x.psf -o D/x.fnt --height 21", 2,
         "vgacell font import: --height: Value 21"},
        {"font import D/x.psf D/y.psf -o D/x.fnt", 2,
         "vgacell font import: several input fonts are merged only with --cp437"},
        {"demo --config J", 2, "vgacell demo: The following arguments were not expected"},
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
    const auto expand = [&](std::string text) {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"S", session},
                                          {"R", path("r.txt")},
                                          {"J", json},
                                          {"D", dir_.string()}}) {
            for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos;) {
                const bool word =
                    (at == 0 || text[at - 1] == ' ') &&
                    (at + 1 == text.size() || text[at + 1] == ' ' || text[at + 1] == '/');
                if (word) {
                    text.replace(at, 1, value);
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
        const CommandResult r = run(args);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_EQ(r.firstLine().rfind(expand(c.firstLine), 0), 0u) << r.output;
    }
}

// Output that cannot be written is a failure with its reason, whatever the command.
TEST_F(OptionParser, AnUnwritableStandardOutputFails) {
    const std::string session = file("s.txt", "TextWidth \"ab\"\n");
    const std::string replay = file("r.txt", "bios getmode\n");
    for (const std::string& args :
         {std::string("config dump vga200-80x25"), "run " + session, "vga replay " + replay,
          "run " + session + " --cells -", std::string("config list")}) {
        SCOPED_TRACE(args);
        const CommandResult r = run(args + " > /dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("cannot write standard output: No space left on device"),
                  std::string::npos)
            << r.output;
    }
}

}  // namespace
