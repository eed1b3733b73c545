// Pictures for looking at a run: exact pixels by default, whole-pixel enlargement, the 4:3
// shape of the 200- and 350-line modes, and a picture after every session line.
#include <gtest/gtest.h>

#include "sim/png_writer.h"
#include "tests/tools/command_line.h"

namespace {

using tools_test::CommandLine;
using tools_test::CommandResult;

// Reads written pictures back as palette indices, so the tests compare colours pixel by pixel and
// not the bytes of the PNG files.
class Pictures : public CommandLine {
   protected:
    // A picture that can't be read is recorded as a failure but still returned, so callers assert
    // the size before they index the pixels.
    sim::IndexedImage picture(const std::string& name) {
        sim::IndexedImage image;
        std::string error;
        EXPECT_TRUE(sim::readIndexedPng(path(name), &image, &error)) << error;
        return image;
    }
};

TEST_F(Pictures, ScaleAndAspectKeepThePixels) {
    const std::string session = file("s.txt", "FillBlank 3 2 1\nWriteText \"Hi\" 7\n");
    // The 4:3 height is the width times 3/4: 640 gives 480, and 1280 after doubling gives 960. The
    // 480-line mode already has that shape, so its size must not change.
    const struct {
        const char* config;
        const char* options;
        int width, height;
    } cases[] = {
        {"vga350-colour-80x25", "", 640, 350},
        {"vga350-colour-80x25", "--scale 2", 1280, 700},
        {"vga350-colour-80x25", "--aspect", 640, 480},
        {"vga200-80x25", "--aspect --scale=2", 1280, 960},
        {"vga480-colour-80x30", "--aspect", 640, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + c.options);
        const std::string config = std::string(" --config ") + c.config;
        // Each case runs the session twice, plain and with its options, so the plain picture is
        // the reference and no stored image is needed.
        ASSERT_EQ(run("run " + session + config + " --png " + path("exact.png")).status, 0);
        const CommandResult r =
            run("run " + session + config + " " + c.options + " --png " + path("shown.png"));
        ASSERT_EQ(r.status, 0) << r.output;
        const sim::IndexedImage exact = picture("exact.png");
        const sim::IndexedImage shown = picture("shown.png");
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
        EXPECT_EQ(shown.palette, exact.palette);
        // Every shown pixel is the exact pixel it stands for, rounding down.
        for (int y = 0; y < shown.height; y += 7)
            for (int x = 0; x < shown.width; x += 3)
                ASSERT_EQ(shown.pixels[size_t(y) * size_t(shown.width) + size_t(x)],
                          exact.pixels[size_t(y) * size_t(exact.height) / size_t(shown.height) *
                                           size_t(exact.width) +
                                       size_t(x) * size_t(exact.width) / size_t(shown.width)])
                    << x << "," << y;
    }
}

TEST_F(Pictures, FramesStepThroughTheSession) {
    const std::string session =
        file("s.txt", "FillBlank 3 2 1\nWriteText \"Hi\" 7\nClose\nReportTwo\nOpen\n");
    const CommandResult r =
        run("run " + session + " --frames " + path("frames") + " --png " + path("last.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path("frames")))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order. The numbers are zero-padded, so sorting by name
    // gives session order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"0001-FillBlank.png", "0002-WriteText.png",
                                        "0003-Close.png", "0004-ReportTwo.png", "0005-Open.png"}));
    const sim::IndexedImage fill = picture("frames/0001-FillBlank.png");
    const sim::IndexedImage text = picture("frames/0002-WriteText.png");
    // Each frame must hold the screen as it was after its own line; frames all drawn at the end
    // would be equal.
    EXPECT_NE(fill.pixels, text.pixels);
    // The last frame is the screen the session ends on, as --png shows it.
    EXPECT_EQ(picture("frames/0005-Open.png").pixels, picture("last.png").pixels);
}

}  // namespace
