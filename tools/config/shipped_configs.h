// The configurations shipped in the data folder's configs/, by name: vga480-colour-80x30.
#pragma once
#include <string>
#include <vector>

#include "tools/config/config_builder.h"

namespace tools {

// The names of the shipped configurations (their NAME.res files), sorted.
std::vector<std::string> shippedConfigNames();
// A file that exists is itself; else the shipped configuration of that name. error says
// where it was looked for.
bool findConfig(const std::string& nameOrPath, std::string& path, std::string& error);
// "mode 0x12, 480 lines, 80 x 30 cells, font TERM8X16.FNT (256 x 16)".
std::string describeConfig(const Bytes& resource);

}  // namespace tools
