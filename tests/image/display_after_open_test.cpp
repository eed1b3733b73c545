// The 16-bit image's open shows the picture on every shipped configuration, as the native
// build's does, whatever the BIOS's palette call leaves in the attribute index.
#include <gtest/gtest.h>

#include "frame/entries.h"
#include "tests/image/image_fixture.h"
#include "tests/support/shipped_configs.h"

namespace {

TEST(ImageOpen, ShowsThePictureOnEveryShippedConfigurationWhateverThePaletteCallDoes) {
    for (const test::ShippedConfiguration& configuration : test::shippedConfigurations()) {
        for (const bool restores : {false, true}) {
            SCOPED_TRACE(configuration.name + (restores ? ", restoring BIOS" : ""));
            test::ImageBench image;
            ASSERT_TRUE(image.loaded());
            test::Bench& bench = image.bench();
            bench.machine().bios.restoresAttributeIndex = restores;
            test::addShippedFonts(bench.host());
            ASSERT_EQ(bench.open(configuration.resource), 0);
            EXPECT_TRUE(bench.vga().displayEnabled());
            EXPECT_FALSE(bench.vga().visibleFrame().blanked);
            EXPECT_EQ(bench.callEntry(entry_slot::Close, {}) & 0xFFFF, 0u);
            EXPECT_TRUE(bench.host().report().empty());
        }
    }
}

}  // namespace
