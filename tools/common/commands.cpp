#include "tools/common/commands.h"

namespace tools {

const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"demo", "play the built-in demo session and write demo.png", runDemo},
        {"run", "open the driver on the bench and play a session file", runSession},
        {"config build", "build a binary configuration resource from its JSON form",
         runConfigBuild},
        {"config dump", "print a binary configuration resource in its JSON form", runConfigDump},
        {"font import", "convert a PSF bitmap font to the raw font format", runFontImport},
        {"vga replay", "replay a file of platform operations on a fresh VGA model", runVgaReplay},
    };
    return list;
}

}  // namespace tools
