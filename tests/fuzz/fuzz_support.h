// What the fuzz targets share: the shipped configurations and fonts as the bench's host finds
// them, and the way a target stops on a finding.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/config/config_load.h"
#include "tools/font/font_catalog.h"

namespace fuzz {

[[noreturn]] inline void failWith(const char* target, const std::vector<std::string>& lines,
                                  const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    for (const std::string& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
    std::abort();
}

struct ShippedConfig {
    std::string name;  // configs/NAME.json
    std::vector<uint8_t> resource;
};

// The shipped configurations built from their JSON, and a folder holding the shipped fonts
// under the names the configurations give them; the folder goes with the object.
class ShippedData {
   public:
    ShippedData() {
        namespace fs = std::filesystem;
        std::string error;
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(VGACELL_SOURCE_DIR "/configs"))
            if (entry.path().extension() == ".json") paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            ShippedConfig config{path.stem().string(), {}};
            if (!tools::loadConfig(path.string(), config.resource, error))
                failWith("fuzz setup", {error}, "a shipped configuration does not build");
            configs.push_back(std::move(config));
        }
        fontDir = (fs::temp_directory_path() / ("vgacell-fuzz-fonts-" + std::to_string(getpid())))
                      .string();
        fs::create_directories(fontDir);
        for (const tools::ShippedFont& font : tools::shippedFonts()) {
            std::vector<uint8_t> glyphs;
            if (!tools::readInputFile(std::string(VGACELL_SOURCE_DIR "/fonts/") + font.file,
                                      tools::PSF_INPUT, glyphs, error) ||
                !tools::writeOutputFile(fontDir + "/" + font.fontFile, glyphs, error))
                failWith("fuzz setup", {error}, "the shipped fonts cannot be staged");
        }
    }
    ~ShippedData() {
        std::error_code ignored;
        std::filesystem::remove_all(fontDir, ignored);
    }
    const ShippedConfig* find(const std::string& name) const {
        for (const ShippedConfig& config : configs)
            if (config.name == name) return &config;
        return nullptr;
    }

    std::vector<ShippedConfig> configs;
    std::string fontDir;
};

}  // namespace fuzz
