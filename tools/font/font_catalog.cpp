/*
 * Looks up the short font names used by configurations in a fixed table, ignoring case, and reads
 * the matching file from the data folder's fonts directory.
 */
#include "tools/font/font_catalog.h"

#include <cctype>

#include "tools/common/data_dir.h"
#include "tools/config/config_load.h"

namespace tools {

const std::vector<ShippedFont>& shippedFonts() {
    static const std::vector<ShippedFont> fonts = {
        {"TERM8X8.FNT", "terminus-derived-8x8.fnt", 8},
        {"TERM8X14.FNT", "terminus-derived-8x14.fnt", 14},
        {"TERM8X16.FNT", "terminus-derived-8x16.fnt", 16},
        {"TERM8X19.FNT", "terminus-derived-8x19.fnt", 19},
    };
    return fonts;
}

std::string shippedFontFile(const std::string& fontFile) {
    std::string upper;
    // The cast matters because toupper is undefined for the negative values a plain char can hold.
    // Names in the table must stay in upper case, since only the argument is converted.
    for (const char c : fontFile) upper += char(std::toupper(static_cast<unsigned char>(c)));
    const std::string data = dataDir();
    if (data.empty()) return "";
    for (const ShippedFont& font : shippedFonts())
        if (upper == font.fontFile) return data + "/fonts/" + font.file;
    return "";
}

bool loadShippedFont(const std::string& fontFile, std::vector<uint8_t>& glyphs,
                     std::string& error) {
    // Tested first because shippedFontFile returns "" both without a data folder and for an
    // unknown name, and the two need different messages.
    if (dataDir().empty()) {
        error = dataDirMissing();
        return false;
    }
    const std::string path = shippedFontFile(fontFile);
    if (path.empty()) {
        error = "no shipped font is called '" + fontFile + "'";
        return false;
    }
    return readInputFile(path, RAW_FONT_INPUT, glyphs, error);
}

}  // namespace tools
