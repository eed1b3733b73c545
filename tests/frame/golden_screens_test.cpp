// One golden screen per shipped configuration: a small screen of text and graphics played
// through the entry table, compared pixel value by pixel value with tests/golden/NAME.png.
// A missing reference is written and the test fails until it is committed; a mismatch
// writes NAME-ACTUAL.png beside it. VGACELL_UPDATE_GOLDEN=1 (scripts/update-golden.sh)
// writes every reference anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/png_writer.h"
#include "tests/support/shipped_configs.h"
#include "tools/run/session.h"
#include "tools/run/session_player.h"

namespace {

namespace fs = std::filesystem;

// Fits the smallest shipped screen: 80 x 25 cells of 8 lines, 640 x 200 pixels.
const char* const GOLDEN_SESSION = R"(FillBlank 80 1 1
SetPosition 1 0
WriteText "vgacell golden screen \xB3 \xC9\xCD\xBB \xB0\xB1\xB2\xDB" 0
SetPosition 0 2
FillBlank 40 4 2
SetPosition 1 2
WriteText "colour 0 " 0
WriteText "colour 1 " 1
WriteText "colour 2 " 2
WriteText "colour 3" 3
SetPosition 1 3
WriteText "colour 4 " 4
WriteText "colour 5 " 5
WriteText "colour 6 " 6
WriteText "colour 7" 7
SetPosition 1 5
WriteField "HIDE[field]" 5 -4 20
SetPosition 1 4
SetBackground 20 1 3
SetPosition 1 7
WriteText "C:\\>_" 0
SetPosition 5 7
CursorShape 1 0
CursorOn
DrawGraphic rect 400 20 200 100 4; pattern 0 410 30 180 40 14; line 0 199 639 100 10; vline 380 0 200 15; span 0 150 300 9
)";

// Built from the source directory set at compile time, so references are found and written in the
// source tree whatever the working directory.
std::string goldenPath(const std::string& name) {
    return std::string(VGACELL_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

// Returns an empty string for equal images. The sizes are compared first because the loop indexes
// both pixel arrays with one counter.
std::string firstDifference(const sim::IndexedImage& actual, const sim::IndexedImage& expected) {
    if (actual.width != expected.width || actual.height != expected.height)
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               ", reference " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height);
    // Pixels are stored row by row: at a width of 640, index 1290 is reported as (10, 2).
    for (size_t i = 0; i < actual.pixels.size(); ++i)
        if (actual.pixels[i] != expected.pixels[i])
            return "first differing pixel (" + std::to_string(i % actual.width) + ", " +
                   std::to_string(i / actual.width) + "): " + std::to_string(actual.pixels[i]) +
                   ", reference " + std::to_string(expected.pixels[i]);
    // Pixels hold palette indices, so two images can match in every pixel and still show different
    // colours.
    if (actual.palette != expected.palette) return "the palettes differ";
    return "";
}

TEST(GoldenScreens, EveryShippedConfigurationShowsItsReferenceScreen) {
    // Only the presence of the variable counts; setting it to 0 also rewrites the references.
    const bool update = std::getenv("VGACELL_UPDATE_GOLDEN") != nullptr;
    // Screens are rendered outside the source tree, which is written to only for a new reference
    // or a mismatch.
    const fs::path scratch = fs::temp_directory_path() / "vgacell-golden";
    fs::create_directories(scratch);

    for (const test::ShippedConfiguration& configuration : test::shippedConfigurations()) {
        const std::string& name = configuration.name;
        SCOPED_TRACE(name);
        tools::PlayerOptions options;
        std::string error;
        options.configuration = configuration.resource;
        options.pngPath = (scratch / (name + ".png")).string();
        tools::Session session;
        ASSERT_TRUE(tools::parseSession("golden", GOLDEN_SESSION, session, error)) << error;

        // Each configuration gets its own machine, so no screen or driver memory carries over from
        // the one before.
        sim::Machine machine;
        machine.bind();
        // Takes the player's text output, which this test does not compare; the temporary file
        // disappears when it is closed.
        std::FILE* out = std::tmpfile();
        tools::SessionPlayer player(machine, options, out);
        ASSERT_TRUE(player.check(session, error)) << error;
        std::vector<std::string> problems;
        // An EXPECT, so a problem during play is reported and the picture is still compared if it
        // was written.
        EXPECT_TRUE(player.play(session, problems)) << (problems.empty() ? "" : problems[0]);
        std::fclose(out);

        sim::IndexedImage actual;
        ASSERT_TRUE(sim::readIndexedPng(options.pngPath, &actual, &error)) << error;
        const std::string reference = goldenPath(name);
        // The fresh image becomes the reference, so comparing them would prove nothing and the
        // loop moves on. Without the update variable this counts as a failure, and the next run
        // compares against the file just written.
        if (update || !fs::exists(reference)) {
            fs::copy_file(options.pngPath, reference, fs::copy_options::overwrite_existing);
            if (!update) ADD_FAILURE() << "no reference yet: wrote " << reference << ", commit it";
            continue;
        }
        sim::IndexedImage expected;
        ASSERT_TRUE(sim::readIndexedPng(reference, &expected, &error)) << error;
        const std::string difference = firstDifference(actual, expected);
        if (!difference.empty()) {
            const std::string actualPath = goldenPath(name + "-ACTUAL");
            fs::copy_file(options.pngPath, actualPath, fs::copy_options::overwrite_existing);
            // Does not leave the loop, so one run reports every configuration that differs.
            ADD_FAILURE() << name << ": " << difference << "; wrote " << actualPath;
        }
    }
}

}  // namespace
