// vgacell run: open the driver on the bench, play a session file, close, report.
#include <cstdio>

#include "tools/common/commands.h"
#include "tools/config/config_load.h"
#include "tools/run/run_options.h"
#include "tools/run/session_player.h"

namespace tools {

namespace {

const char* const RUN_HELP =
    "usage: vgacell run [--image FILE] [OPTIONS] SESSION\n"
    "\n"
    "Opens the driver on the bench, plays SESSION (one entry call per line), closes the\n"
    "driver and reports what the host model found. Exit 0 when the session ran clean, 1 when\n"
    "the driver did not open, a line was bad, or blocks or objects were not given back.\n"
    "\n"
    "options:\n"
    "  --config FILE    configuration: a binary resource or its JSON source (default: embedded)\n"
    "  --font-dir DIR   folder the host resolves font names in (default: the embedded font\n"
    "                   and the shipped fonts under their configuration names)\n"
    "  --png OUT        the visible screen before the last close, through palette and DAC\n"
    "  --planes OUT     the four planes, plane 0 first, 128 KB each\n"
    "  --cells OUT      the 16,256 bytes of the cell store\n"
    "  --stats          port writes, video reads and video writes per call line, then totals\n"
    "  --image FILE     run the 16-bit driver image (vgacell.drv) in the emulated CPU instead\n"
    "                   of the native build, against the same bench\n"
    "\n"
    "Session lines: an entry name (with or without Drv) and its arguments as the host pushes\n"
    "them: numbers in decimal or 0x hex (negative where signed), \"strings\" with \\xHH \\\\ \\\"\n"
    "standing for the far pointer to their bytes (and for the byte length before it), far\n"
    "pointers as SEG:OFF in hex, '#' comments. DrawGraphic takes display-list items separated\n"
    "by ';'. The session starts opened and ends closed; Close and Open may reopen.\n"
    "\n"
    "entries:\n";

}  // namespace

int runSession(const Args& args) {
    RunOptions options;
    std::string error;
    const int parsed = parseRunOptions(args, true, options, error);
    if (parsed == RUN_OPTIONS_HELP) {
        std::printf("%s%s", RUN_HELP, sessionEntryList().c_str());
        return 0;
    }
    if (parsed != RUN_OPTIONS_OK) {
        std::fprintf(stderr, "vgacell run: %s\n(see 'vgacell run --help')\n", error.c_str());
        return 2;
    }
    std::vector<uint8_t> text;
    if (!readWholeFile(options.sessionPath, text, error)) {
        std::fprintf(stderr, "vgacell run: %s\n", error.c_str());
        return 1;
    }
    return playSessionText(options, options.sessionPath, std::string(text.begin(), text.end()),
                           "vgacell run");
}

}  // namespace tools
