// The default configuration and its font, compiled into the tools so that they run with
// no files at hand. The configuration is configs/vga350-colour-80x25.json (350 colour
// lines, 80 x 25 cells of 14-line glyphs); the font is fonts/terminus-derived-8x14.fnt.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The default configuration as a binary resource.
std::vector<uint8_t> embeddedConfig();
// Its font file's bytes, and the name the configuration gives it (its fontFile), under
// which a host must be able to open it.
std::vector<uint8_t> embeddedFont();
std::string embeddedFontFile();

}  // namespace tools
