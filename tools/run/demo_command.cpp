// vgacell demo: the built-in session on the embedded defaults, written to demo.png.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "tools/common/commands.h"
#include "tools/run/run_options.h"

namespace tools {

namespace {

// 80 x 25 cells of 14 lines on the 350-line colour mode of the embedded configuration.
const char* const DEMO_SESSION = R"(# The vgacell demo
FillBlank 80 1 1
SetPosition 1 0
WriteText "vgacell \xB3 a character screen on a 16-colour planar VGA mode" 0
# Every foreground index in every background group.
SetPosition 0 2
FillBlank 80 1 0
SetPosition 0 3
FillBlank 80 1 1
SetPosition 0 4
FillBlank 80 1 2
SetPosition 0 5
FillBlank 80 1 3
SetPosition 1 2
WriteText "group 0 " 0
WriteText "colour 0 " 0
WriteText "colour 1 " 1
WriteText "colour 2 " 2
WriteText "colour 3 " 3
WriteText "colour 4 " 4
WriteText "colour 5 " 5
WriteText "colour 6 " 6
WriteText "colour 7" 7
SetPosition 1 3
WriteText "group 1 " 0
WriteText "colour 0 " 0
WriteText "colour 1 " 1
WriteText "colour 2 " 2
WriteText "colour 3 " 3
WriteText "colour 4 " 4
WriteText "colour 5 " 5
WriteText "colour 6 " 6
WriteText "colour 7" 7
SetPosition 1 4
WriteText "group 2 " 0
WriteText "colour 0 " 0
WriteText "colour 1 " 1
WriteText "colour 2 " 2
WriteText "colour 3 " 3
WriteText "colour 4 " 4
WriteText "colour 5 " 5
WriteText "colour 6 " 6
WriteText "colour 7" 7
SetPosition 1 5
WriteText "group 3 " 0
WriteText "colour 0 " 0
WriteText "colour 1 " 1
WriteText "colour 2 " 2
WriteText "colour 3 " 3
WriteText "colour 4 " 4
WriteText "colour 5 " 5
WriteText "colour 6 " 6
WriteText "colour 7" 7
# Fields: a lead of blank cells, and a text that starts before the field.
SetPosition 2 7
WriteField "[a field opened by four blank cells]" 3 4 44
SetPosition 2 8
WriteField "HIDDEN[a field whose text starts six cells early]" 4 -6 44
# Box drawing, shades and the low glyphs through the escape; then the block moves up a row.
SetPosition 2 11
WriteText "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB  \xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB  \x01\x01\x01\x02\x01\x03\x01\x04\x01\x05\x01\x06" 0
SetPosition 2 12
WriteText "\xBA scrolled \xBA" 0
SetPosition 2 13
WriteText "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC" 0
SetPosition 2 14
WriteText "these rows moved up one row by a block move" 2
SetPosition 2 11
MoveBlock 46 4 2 10
SetPosition 0 14
Erase 80 1
# A background change keeps what the cells show.
SetPosition 48 10
WriteText "a background change" 6
SetPosition 48 11
WriteText "keeps the glyphs" 2
SetPosition 46 10
SetBackground 30 2 2
# A block cursor on the prompt.
SetPosition 2 22
WriteText "C:\\>vgacell demo" 0
SetPosition 18 22
CursorShape 1 0
CursorOn
# Graphics over the text: rectangles, pattern fills and lines.
DrawGraphic rect 360 190 260 110 4; pattern 0 372 200 236 40 14; pattern 2 372 250 110 40 11; pattern 4 494 250 114 40 15 3 5
DrawGraphic line 20 200 340 300 12; line 20 300 340 200 10; line 180 190 180 310 11; vline 352 180 140 15; span 20 320 620 9
)";

}  // namespace

void addDemoCommand(CLI::App& app, CommandStatus& status) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* demo = app.add_subcommand(
        "demo", "play the built-in demo session and write its picture (default demo.png)");
    demo->footer(
        "The session runs on the embedded configuration and font: text in every colour and\n"
        "background group, fields with leads, box drawing, a block move, a background change,\n"
        "a cursor, and lines, rectangles and pattern fills drawn through the graphics device\n"
        "over the text.");
    addRunOptions(*demo, *options, RunOptionSet::DEMO);
    demo->callback([options, &status] {
        RunOptions& run = *options;
        if (run.player.pngPath.empty()) run.player.pngPath = "demo.png";
        run.printResults = run.player.stats;  // the demo's entries return nothing of note
        status.code = playSessionText(run, "demo", DEMO_SESSION, "vgacell demo");
        if (status.code == EXIT_DONE && run.player.pngPath != "-")
            std::printf("wrote %s\n", run.player.pngPath.c_str());
    });
}

}  // namespace tools
