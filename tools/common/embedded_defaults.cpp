/*
 * Supplies the built-in configuration and font. The configuration is built from its JSON text on
 * each call, and embeddedFontFile reads the font's name back out of that built resource, so the
 * name follows the JSON.
 */
#include "tools/common/embedded_defaults.h"

#include <cstdio>
#include <cstdlib>

#include "config/config.h"
#include "tools/common/embedded_data.h"
#include "tools/config/config_image.h"
#include "tools/config/config_json.h"

namespace tools {

std::vector<uint8_t> embeddedConfig() {
    const std::string text(reinterpret_cast<const char*>(embedded::CONFIG_JSON),
                           embedded::CONFIG_JSON_BYTES);
    std::vector<uint8_t> resource;
    std::string error;
    // The text is the shipped file, built and tested with the tree: a failure is a build fault.
    if (!buildConfigJson(embedded::CONFIG_NAME, text, resource, error)) {
        std::fprintf(stderr, "embedded configuration: %s\n", error.c_str());
        std::abort();
    }
    return resource;
}

std::vector<uint8_t> embeddedFont() {
    return std::vector<uint8_t>(embedded::FONT, embedded::FONT + embedded::FONT_BYTES);
}

std::string embeddedFontFile() {
    ConfigImage image;
    std::string error;
    parseImage(embeddedConfig(), image, error);
    for (const BuilderChunk& chunk : image.chunks) {
        // The name is read from bytes 14 to 26, so a font chunk shorter than 27 bytes is passed
        // over.
        if (chunk.tag != TAG_FONT || chunk.data.size() < 27) continue;
        std::string name;
        // The name ends at a zero byte or after 13 characters, whichever comes first.
        for (size_t i = 14; i < 27 && chunk.data[i] != 0; ++i) name += char(chunk.data[i]);
        return name;
    }
    return "";
}

}  // namespace tools
