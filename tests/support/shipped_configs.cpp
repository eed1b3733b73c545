/*
 * Gathers the repository's configurations and fonts for tests, loading each through the tools' own
 * loaders. Failures are recorded with EXPECT, so one bad file does not hide the others.
 */
#include "tests/support/shipped_configs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tools/config/config_load.h"
#include "tools/font/font_catalog.h"

namespace test {

std::vector<ShippedConfiguration> shippedConfigurations() {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(fs::path(VGACELL_SOURCE_DIR) / "configs"))
        if (entry.path().extension() == ".json") paths.push_back(entry.path());
    // directory_iterator promises no order; sorting keeps runs comparable.
    std::sort(paths.begin(), paths.end());
    // An empty directory would otherwise let a loop over the result pass without testing anything.
    EXPECT_FALSE(paths.empty());
    std::vector<ShippedConfiguration> configurations;
    for (const fs::path& path : paths) {
        ShippedConfiguration configuration{path.stem().string(), {}};
        std::string error;
        // A configuration that fails to load is still added, with whatever the loader left in its
        // resource.
        EXPECT_TRUE(tools::loadConfig(path.string(), configuration.resource, error)) << error;
        configurations.push_back(std::move(configuration));
    }
    return configurations;
}

void addShippedFonts(sim::HostModel& host) {
    for (const tools::ShippedFont& font : tools::shippedFonts()) {
        std::vector<uint8_t> glyphs;
        std::string error;
        EXPECT_TRUE(tools::loadShippedFont(font.fontFile, glyphs, error)) << error;
        host.addFile(font.fontFile, glyphs);
    }
}

}  // namespace test
