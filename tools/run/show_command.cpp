// vgacell show: the picture of a screen dump written on DOS (VCHOST /DUMP), drawn as
// vgacell run --png draws the bench's screen: the driver opens with the same configuration
// on the bench, the dumped planes take the place of its own, and the visible screen goes
// through the palette and DAC that configuration sets.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "text/text.h"
#include "tools/common/commands.h"
#include "tools/common/number_check.h"
#include "tools/config/config_load.h"
#include "tools/run/run_options.h"

namespace tools {

namespace {

constexpr const char* SHOW_COMMAND = "vgacell show";
constexpr size_t BANKED_PLANE_BYTES = 0x20000;
constexpr size_t COLLAPSED_PLANE_BYTES = 0x10000;

struct ShowOptions {
    std::string planesPath;
    std::string cellsPath;
    RunOptions run;
};

int showCommand(ShowOptions& options) {
    std::vector<uint8_t> planes;
    std::string error;
    if (!readWholeFile(options.planesPath, planes, error))
        return commandFailed(SHOW_COMMAND, error);
    if (planes.size() != 4 * BANKED_PLANE_BYTES && planes.size() != 4 * COLLAPSED_PLANE_BYTES)
        return commandFailed(SHOW_COMMAND,
                             options.planesPath + ": " + std::to_string(planes.size()) +
                                 " bytes; expected the four planes, " +
                                 std::to_string(4 * BANKED_PLANE_BYTES) +
                                 " bytes (128 KB each) "
                                 "or " +
                                 std::to_string(4 * COLLAPSED_PLANE_BYTES) +
                                 " (64 KB each, from an adapter without the bank register)");
    if (!options.cellsPath.empty()) {
        // The cells do not change the picture; a file of another size is not a cell dump,
        // which says the two files were mixed up or cut short.
        std::vector<uint8_t> cells;
        if (!readWholeFile(options.cellsPath, cells, error))
            return commandFailed(SHOW_COMMAND, error);
        if (cells.size() != CELL_BUFFER_BYTES)
            return commandFailed(SHOW_COMMAND, options.cellsPath + ": " +
                                                   std::to_string(cells.size()) +
                                                   " bytes; expected the cell store, " +
                                                   std::to_string(CELL_BUFFER_BYTES));
    }
    options.run.player.shownPlanes = std::move(planes);
    options.run.printResults = false;
    return playSessionText(options.run, options.planesPath, "", SHOW_COMMAND);
}

}  // namespace

void addShowCommand(CLI::App& app, CommandStatus& status) {
    auto options = std::make_shared<ShowOptions>();
    CLI::App* show = app.add_subcommand(
        "show",
        "draw a screen dump written on DOS (VCHOST /DUMP: PLANES.BIN, CELLS.BIN) as 'vgacell run "
        "--png' draws the screen");
    show->footer(
        "PLANES is 512 KB (four planes of 128 KB) or, from an adapter without the bank\n"
        "register, 256 KB (64 KB each). The configuration must be the one the dump was made\n"
        "with: it sets the mode and the colours the planes are drawn in.");
    show->add_option("PLANES", options->planesPath, "the planes dump ('-': standard input)")
        ->required();
    show->add_option("CELLS", options->cellsPath, "the cell store dump beside it, checked");
    RunOptions& run = options->run;
    show->add_option("--config", run.configPath,
                     "the configuration the dump was made with: a binary resource, its JSON "
                     "source, or the name of a shipped one; default: the embedded one")
        ->type_name("NAME|FILE");
    show->add_option("--png", run.player.pngPath,
                     "the picture to write, an indexed PNG ('-': standard output)")
        ->type_name("OUT")
        ->required();
    show->add_option("--scale", run.player.picture.scale, "enlarge the picture N times (1-16)")
        ->type_name("N")
        ->check(wholeNumberIn(1, 16));
    show->add_flag("--aspect", run.player.picture.aspect,
                   "draw 200- and 350-line modes at the 4:3 shape of the screen");
    show->callback([options, &status] { status.code = showCommand(*options); });
}

}  // namespace tools
