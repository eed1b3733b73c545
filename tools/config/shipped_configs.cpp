/*
 * Finds configurations by name in the data folder and sums up a resource in one line of text.
 * findConfig turns a name or path into a path to open, trying an existing file before a shipped
 * name, and draws its suggestions from shippedConfigNames. describeConfig needs only the resource
 * bytes and picks its facts from the parsed chunks through findChunk.
 */
#include "tools/config/shipped_configs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "config/config.h"
#include "tools/common/data_dir.h"
#include "tools/common/suggest.h"
#include "tools/config/config_image.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// Asking for a least size lets the caller read that far without more checks; a shorter chunk is
// passed over as if absent. The pointer leads into image and is valid only as long as its chunks
// are.
const BuilderChunk* findChunk(const ConfigImage& image, uint16_t tag, size_t bytes) {
    for (const BuilderChunk& chunk : image.chunks)
        if (chunk.tag == tag && chunk.data.size() >= bytes) return &chunk;
    return nullptr;
}

}  // namespace

std::vector<std::string> shippedConfigNames() {
    std::vector<std::string> names;
    const std::string data = dataDir();
    std::error_code error;
    if (data.empty()) return names;
    // With the error code, a folder that cannot be opened gives an empty list and not an
    // exception.
    for (const auto& entry : fs::directory_iterator(fs::path(data) / "configs", error))
        if (entry.path().extension() == ".res") names.push_back(entry.path().stem().string());
    // Directory entries come in no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

// True means that path is worth opening, not that it exists: a missing path with a '/' is passed
// on too.
bool findConfig(const std::string& nameOrPath, std::string& path, std::string& error) {
    std::error_code ignored;
    if (nameOrPath == "-" || fs::exists(nameOrPath, ignored)) {
        path = nameOrPath;
        return true;
    }
    const std::string data = dataDir();
    const bool plainName = nameOrPath.find('/') == std::string::npos;
    if (plainName && !data.empty()) {
        const fs::path shipped = fs::path(data) / "configs" / (nameOrPath + ".res");
        if (fs::is_regular_file(shipped, ignored)) {
            path = shipped.string();
            return true;
        }
    }
    if (!plainName) {  // the system's reason, as for any file
        path = nameOrPath;
        return true;
    }
    error = "cannot read " + nameOrPath + ": " + std::strerror(ENOENT) +
            ", nor is it the name of a shipped configuration" +
            (data.empty() ? " (" + dataDirMissing() + ")"
                          : didYouMean(nameOrPath, shippedConfigNames()) +
                                " ('vgacell config list' names them)");
    return false;
}

std::string describeConfig(const Bytes& resource) {
    ConfigImage image;
    std::string error;
    // For a resource that cannot be parsed, the parser's reason takes the place of the
    // description.
    if (!parseImage(resource, image, error)) return error;
    std::string text;
    char part[96];
    // Ten bytes cover the mode at byte 0 and the line count in bytes 8 and 9.
    if (const BuilderChunk* mode = findChunk(image, TAG_MODE_MAIN, 10)) {
        std::snprintf(part, sizeof part, "mode 0x%02X, %u lines", mode->data[0],
                      unsigned(getWord(mode->data, 8)));
        text += part;
    }
    if (const BuilderChunk* info = findChunk(image, TAG_INFO, 4)) {
        // The second word is one less than the number of rows, so 29 is shown as 30.
        std::snprintf(part, sizeof part, ", %u x %u cells", unsigned(getWord(info->data, 0)),
                      unsigned(getWord(info->data, 2)) + 1);
        text += part;
    }
    // The name fills 13 bytes from byte 14, hence 27. strnlen stops at 13, as a full field has no
    // closing zero.
    if (const BuilderChunk* font = findChunk(image, TAG_FONT, 27)) {
        const std::string name(reinterpret_cast<const char*>(&font->data[14]),
                               strnlen(reinterpret_cast<const char*>(&font->data[14]), 13));
        std::snprintf(part, sizeof part, ", font %s (%u x %u)", name.c_str(),
                      unsigned(getWord(font->data, 2)), unsigned(getWord(font->data, 6)));
        text += part;
    }
    return text;
}

}  // namespace tools
