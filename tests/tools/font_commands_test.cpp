// vgacell font show, export and import's report of missing glyphs, through the built command.
#include <gtest/gtest.h>

#include "sim/png_writer.h"
#include "tests/support/font_bytes.h"
#include "tests/tools/command_line.h"

namespace {

using test::putU32;

using tools_test::CommandResult;
using Bytes = std::vector<uint8_t>;

class FontCommands : public tools_test::CommandLine {};

const std::string SHIPPED_16 = std::string(VGACELL_SOURCE_DIR) + "/fonts/terminus-derived-8x16.fnt";

// A PSF2 font of 8 x height glyphs, glyph g (all rows g) standing for codes[g].
Bytes psf2(const std::vector<uint32_t>& codes, uint32_t height) {
    Bytes f = {0x72, 0xB5, 0x4A, 0x86};
    for (uint32_t v : {0u, 32u, 1u, uint32_t(codes.size()), height, height, 8u}) putU32(f, v);
    for (size_t g = 0; g < codes.size(); ++g) f.insert(f.end(), height, uint8_t(g | 1));
    for (uint32_t code : codes) {
        if (code < 0x80)
            f.push_back(uint8_t(code));
        else
            f.insert(f.end(), {uint8_t(0xE0 | code >> 12), uint8_t(0x80 | (code >> 6 & 0x3F)),
                               uint8_t(0x80 | (code & 0x3F))});
        f.push_back(0xFF);
    }
    return f;
}

TEST_F(FontCommands, ExportAndImportGiveBackTheRawFont) {
    const CommandResult exported = run("font export " + SHIPPED_16 + " -o " + path("f.psf"));
    ASSERT_EQ(exported.status, 0) << exported.output;
    const Bytes psf = bytes("f.psf");
    ASSERT_GE(psf.size(), 32u + 4096u);
    EXPECT_EQ(Bytes(psf.begin(), psf.begin() + 4), (Bytes{0x72, 0xB5, 0x4A, 0x86}));
    EXPECT_EQ(psf[12], 1);  // with a Unicode table
    const CommandResult imported =
        run("font import --cp437 " + path("f.psf") + " -o " + path("f.fnt"));
    ASSERT_EQ(imported.status, 0) << imported.output;
    EXPECT_TRUE(imported.output.empty()) << imported.output;  // no glyph missing
    std::ifstream in(SHIPPED_16, std::ios::binary);
    EXPECT_EQ(bytes("f.fnt"), Bytes(std::istreambuf_iterator<char>(in), {}));
}

TEST_F(FontCommands, ShowDrawsEachGlyphInItsLabelledCell) {
    // Glyph 0x41 a full block, the rest empty: its cell is the only ink on the picture.
    Bytes font(256 * 10, 0);
    std::fill_n(font.begin() + 0x41 * 10, 10, 0xFF);
    const std::string raw = file("f.fnt", font);
    const CommandResult r = run("font show " + raw + " --png " + path("f.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    sim::IndexedImage image;
    std::string error;
    ASSERT_TRUE(sim::readIndexedPng(path("f.png"), &image, &error)) << error;
    std::vector<std::pair<int, int>> ink;
    bool labelled = false;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t p = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
            if (p == 1) ink.emplace_back(x, y);
            labelled = labelled || p == 3;
        }
    }
    ASSERT_EQ(ink.size(), 80u);  // 8 x 10
    EXPECT_TRUE(labelled);
    // Row 4 and column 1 of the grid: the block is right of and below 4 and 1 others.
    const auto [x0, y0] = ink.front();
    const auto [x1, y1] = ink.back();
    EXPECT_EQ(x1 - x0, 7);
    EXPECT_EQ(y1 - y0, 9);
    const int cellWidth = (image.width - x0 + 1 * 10) / 16;  // from the block to the right edge
    EXPECT_EQ(cellWidth, 10);
    EXPECT_GT(y0, 4 * 10);
}

TEST_F(FontCommands, ShowAndExportRefuseWhatIsNotAFont) {
    const std::string odd = file("odd.fnt", std::string(1000, 'x'));
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"font show " + odd + " --png " + path("x.png"),
         "vgacell font show: " + odd + ": 1000 bytes, not a PSF font nor 256 glyphs"},
        {"font export " + odd + " --height 3 -o " + path("x.psf"),
         "vgacell font export: " + odd + ": 1000 bytes is not a whole number of glyphs of 3"},
        {"font show " + odd + " --height 8x --png " + path("x.png"),
         "vgacell font show: --height: '8x' is not a whole number"},
        {"font export " + path("none.fnt") + " -o " + path("x.psf"),
         "vgacell font export: cannot read " + path("none.fnt")},
        {"font show " + SHIPPED_16 + " --png " + path("no/x.png"),
         "vgacell font show: cannot write " + path("no/x.png") + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = run(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.firstLine().rfind(c.message, 0), 0u) << r.output;
    }
}

// The codes no font has are listed on one line, with the fonts beside the first that have
// them.
TEST_F(FontCommands, MissingGlyphsAreOneLineNamingFontsThatHaveThem) {
    std::vector<uint32_t> ascii;
    for (uint32_t c = 0x20; c < 0x7F; ++c) ascii.push_back(c);
    const std::string first = file("fonts/ascii.psf", psf2(ascii, 8));
    std::vector<uint32_t> boxes = {0x2500, 0x2502, 0x250C};  // 0xC4, 0xB3, 0xDA
    file("fonts/boxes.psf", psf2(boxes, 8));
    file("fonts/tall.psf", psf2({0x2500, 0x2502, 0x250C, 0x2510}, 16));  // another height
    const CommandResult r = run("font import --cp437 " + first + " -o " + path("f.fnt"));
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_EQ(r.output,
              "vgacell font import: no glyph for 0x01-0x1F, 0x7F-0xFE (left blank); to "
              "fill them, add after the first font " +
                  path("fonts/boxes.psf") + " (3)\n");
    EXPECT_EQ(r.output.find("tall.psf"), std::string::npos) << r.output;
    // With the fallback added, only the others are missing.
    const CommandResult both = run("font import --cp437 " + first + " " + path("fonts/boxes.psf") +
                                   " -o " + path("f.fnt"));
    EXPECT_NE(both.output.find(" 0x01-0x1F, 0x7F-0xB2, 0xB4-0xC3, 0xC5-0xD9, 0xDB-0xFE (left "
                               "blank); no font of 8 lines in "),
              std::string::npos)
        << both.output;
}

}  // namespace
