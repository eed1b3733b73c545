/*
 * Reads configuration files into resource bytes, telling binary from JSON by content and not by
 * file name. configFormOf decides first; loadConfig then passes on a binary that parseImage
 * accepts or builds a JSON text, while buildConfigFile turns a binary away. loadConfig does not
 * call checkSizeWord, so a caller that needs the size word to match has to call that afterwards.
 */
#include "tools/config/config_load.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "tools/config/config_image.h"
#include "tools/config/config_json.h"

namespace tools {

namespace {

constexpr uint8_t BYTE_ORDER_MARK[] = {0xEF, 0xBB, 0xBF};
constexpr const char* NEITHER_FORM =
    "neither a configuration resource (version word 0x0103 at offset 4) nor its JSON form "
    "(text starting with '{')";

}  // namespace

ConfigForm configFormOf(const std::vector<uint8_t>& bytes) {
    // The version word is stored low byte first, 03 then 01, and is tested before the text: a
    // resource of 0x17B bytes starts with 0x7B, which is '{'.
    if (bytes.size() >= 6 && bytes[4] == uint8_t(CONFIG_VERSION) &&
        bytes[5] == uint8_t(CONFIG_VERSION >> 8))
        return ConfigForm::RESOURCE;
    size_t first = 0;
    if (bytes.size() >= 3 && std::equal(bytes.begin(), bytes.begin() + 3, BYTE_ORDER_MARK))
        first = 3;
    while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t' ||
                                    bytes[first] == '\r' || bytes[first] == '\n'))
        ++first;
    // An empty or blank file ends up as NEITHER. JSON means only that the first character fits,
    // not that the text parses.
    return first < bytes.size() && bytes[first] == '{' ? ConfigForm::JSON : ConfigForm::NEITHER;
}

bool loadConfig(const std::string& path, std::vector<uint8_t>& resource, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readInputFile(path, CONFIG_INPUT, bytes, error)) return false;
    switch (configFormOf(bytes)) {
        case ConfigForm::JSON:
            return buildConfigJson(path, std::string(bytes.begin(), bytes.end()), resource, error);
        case ConfigForm::RESOURCE:
            break;
        case ConfigForm::NEITHER:
            error = path + ": " + NEITHER_FORM;
            return false;
    }
    // The image serves only as a check and is then dropped; the caller gets the file's own bytes
    // unchanged.
    ConfigImage image;
    if (!parseImage(bytes, image, error)) {
        error = path + ": " + error;
        return false;
    }
    resource = std::move(bytes);
    return true;
}

bool checkSizeWord(const std::string& path, const std::vector<uint8_t>& resource,
                   std::string& error) {
    // Low byte first: 0x24 0x01 gives 0x0124, or 292. With fewer than two bytes the word counts as
    // 0, and the size test below keeps an empty resource from passing as 0 == 0.
    const size_t word = resource.size() < 2 ? 0 : size_t(resource[0] | resource[1] << 8);
    if (resource.size() >= 2 && word == resource.size()) return true;
    error = path + ": the size word says " + std::to_string(word) + " bytes, the resource holds " +
            std::to_string(resource.size()) +
            "; the driver reads as far as the word says, so the two must agree";
    return false;
}

bool buildConfigFile(const std::string& path, std::vector<uint8_t>& resource, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readInputFile(path, CONFIG_INPUT, bytes, error)) return false;
    if (configFormOf(bytes) == ConfigForm::RESOURCE) {
        error = path +
                ": expected the JSON form; this is a binary resource already "
                "('vgacell config dump' gives its JSON form)";
        return false;
    }
    // Anything else goes to the JSON reader, whose error names the line and what it expected.
    return buildConfigJson(path, std::string(bytes.begin(), bytes.end()), resource, error);
}
}  // namespace tools
