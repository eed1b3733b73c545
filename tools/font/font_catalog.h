// The fonts shipped in fonts/, by the short names that configurations give in fontFile.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ShippedFont {
    const char* fontFile;  // the name in a configuration's font chunk
    const char* file;      // the file in fonts/
    uint16_t glyphHeight;
};

const std::vector<ShippedFont>& shippedFonts();
// The path of the shipped font a configuration names (case does not matter) in the shipped
// data folder (tools/common/data_dir.h), or "".
std::string shippedFontFile(const std::string& fontFile);
bool loadShippedFont(const std::string& fontFile, std::vector<uint8_t>& glyphs, std::string& error);

}  // namespace tools
