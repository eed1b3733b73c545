// vgacell run: open the driver on the bench, play a session file, close, report.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "tools/common/commands.h"
#include "tools/config/config_load.h"
#include "tools/run/run_options.h"
#include "tools/run/session_player.h"

namespace tools {

namespace {

constexpr const char* RUN_COMMAND = "vgacell run";

// The text must end in a newline, because addRunCommand puts the entry list straight after it.
constexpr const char* RUN_FOOTER =
    "Exit 0 when the session ran clean, 1 when the driver did not open, a line was bad, an\n"
    "output could not be written, or the host model found faults or blocks and objects not\n"
    "given back.\n"
    "\n"
    "Session lines: an entry name (with or without Drv) and its arguments as the host pushes\n"
    "them: numbers in decimal or 0x hex (negative where signed), \"strings\" with \\xHH \\\\ \\\"\n"
    "standing for the far pointer to their bytes (and for the byte length before it), far\n"
    "pointers as SEG:OFF in hex, '#' comments. DrawGraphic takes display-list items separated\n"
    "by ';'. The session starts opened and ends closed; Close and Open may reopen.\n"
    "\n"
    "entries:\n";

// Reads the whole session into memory first, so an unreadable file ends the command before any
// option is worked on. options is not const because playSessionText fills in its player part.
int runCommand(RunOptions& options) {
    std::vector<uint8_t> text;
    std::string error;
    if (!readInputFile(options.sessionPath, SESSION_INPUT, text, error))
        return commandFailed(RUN_COMMAND, error);
    return playSessionText(options, options.sessionPath, std::string(text.begin(), text.end()),
                           RUN_COMMAND);
}

}  // namespace

void addRunCommand(CLI::App& app, CommandStatus& status) {
    // CLI11 writes the parsed values into this object after the function has returned; the
    // callback's copy of the pointer keeps it alive until then.
    auto options = std::make_shared<RunOptions>();
    CLI::App* run = app.add_subcommand(
        "run",
        "open the driver on the bench, play a session file (one entry call per line), close it "
        "and report what the host model found");
    addRunOptions(*run, *options, RunOptionSet::RUN);
    std::string footer = RUN_FOOTER + sessionEntryList();
    // Takes off the last character of the joined text. RUN_FOOTER is not empty, so there is one to
    // take even if the entry list were empty.
    footer.pop_back();
    run->footer(footer);
    // The callback returns nothing, so the exit code leaves through status, which must outlive the
    // parse.
    run->callback([options, &status] { status.code = runCommand(*options); });
}

}  // namespace tools
