// vgacell demo: the built-in session on the embedded defaults, written to demo.png.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "formats/demo_session.h"
#include "tools/common/commands.h"
#include "tools/run/run_options.h"

namespace tools {

void addDemoCommand(CLI::App& app, CommandStatus& status) {
    // The callback runs after this function has returned, so it holds a share of the options.
    // status is held by reference and must outlive the parse.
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
        // Set before playSessionText, which checks the output paths before it plays anything.
        if (run.player.pngPath.empty()) run.player.pngPath = "demo.png";
        run.printResults = run.player.stats;  // the demo's entries return nothing of note
        status.code = playSessionText(run, "demo", DEMO_SESSION_TEXT, "vgacell demo");
        // With "-" the picture itself goes to standard output, where a line of text would end up
        // among the PNG's bytes.
        if (status.code == EXIT_DONE && run.player.pngPath != "-")
            std::printf("wrote %s\n", run.player.pngPath.c_str());
    });
}

}  // namespace tools
