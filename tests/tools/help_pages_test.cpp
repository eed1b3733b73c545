// The manual page and the bash completion that vgacell makes from its command declarations.
#include <gtest/gtest.h>

#include "tests/tools/command_line.h"

namespace {

using tools_test::CommandResult;

class HelpPages : public tools_test::CommandLine {};

TEST_F(HelpPages, TheCompletionOffersCommandsOptionsAndConfigurationNames) {
    ASSERT_EQ(run("--bash-completion > " + path("completion"), false).status, 0);
    const struct {
        std::string line;  // the words typed, the last being completed
        std::string offered;
    } cases[] = {
        {"vgacell r", "run"},
        {"vgacell font ", "import show export"},
        {"vgacell config l", "list"},
        {"vgacell run s.txt --con", "--config"},
        {"vgacell show --config vga480-c", "vga480-colour-80x30"},
        {"vgacell run --config VGA", ""},
        {"vgacell font show f.fnt --s", "--scale"},
        {"vgacell --v", "--version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // COMP_WORDS as bash splits the line; an ending space starts an empty word.
        std::string words = "(" + c.line + (c.line.back() == ' ' ? "''" : "") + ")";
        words.replace(1, 7, std::string(VGACELL_BINARY));
        file("complete.sh", "source " + path("completion") + "\nCOMP_WORDS=" + words +
                                "\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_vgacell\n"
                                "echo \"${COMPREPLY[*]}\"\n");
        const CommandResult r = run("", false, "bash " + path("complete.sh"));
        EXPECT_EQ(r.output, c.offered + "\n");
    }
}

TEST_F(HelpPages, TheManualPageHasEveryCommandAndFormatsCleanly) {
    const CommandResult page = run("--manual-page", false);
    ASSERT_EQ(page.status, 0);
    for (const char* command :
         {"vgacell demo", "vgacell run [OPTIONS] SESSION", "vgacell show", "vgacell config build",
          "vgacell config dump", "vgacell config list", "vgacell font import", "vgacell font show",
          "vgacell font export", "vgacell vga replay"})
        EXPECT_NE(page.output.find(".SS \"" + std::string(command)), std::string::npos) << command;
    EXPECT_NE(page.output.find("\n\\fB\\-\\-trace\\fR[=ports|all]\n"), std::string::npos);
    if (std::system("command -v man > /dev/null") != 0) GTEST_SKIP() << "man is not installed";
    file("vgacell.1", page.output);
    // man --warnings prints groff's complaints (bad escapes, unknown requests) on standard error.
    const CommandResult formatted =
        run("", true, "MANWIDTH=80 man --warnings -l " + path("vgacell.1") + " > /dev/null");
    EXPECT_EQ(formatted.output, "");
}

}  // namespace
