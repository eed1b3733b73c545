// Font import: small PSF1 and PSF2 fonts made here, code page 437 order, height changes,
// and the shipped fonts' box drawing meeting between cells.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/font_bytes.h"
#include "tools/common/commands.h"
#include "tools/config/config_load.h"
#include "tools/font/font_catalog.h"
#include "tools/font/font_import.h"

namespace {

using test::gzipped;
using test::putU32;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

uint8_t glyphRow(size_t glyph, size_t row) { return uint8_t(glyph * 5 + row * 3 + 1); }

// PSF1, 256 glyphs, with a Unicode table giving glyph g the code point 0x2500 + g (and
// glyph 0x41 also 'A').
Bytes makePsf1(uint8_t height) {
    Bytes f = {0x36, 0x04, 0x02, height};
    for (size_t g = 0; g < 256; ++g)
        for (size_t r = 0; r < height; ++r) f.push_back(glyphRow(g, r));
    for (size_t g = 0; g < 256; ++g) {
        const uint16_t code = uint16_t(0x2500 + g);
        f.insert(f.end(), {uint8_t(code), uint8_t(code >> 8)});
        if (g == 0x41) f.insert(f.end(), {0x41, 0x00});
        f.insert(f.end(), {0xFF, 0xFF});
    }
    return f;
}

// PSF2 of count glyphs, with a UTF-8 table: glyph g is U+2500 + g.
Bytes makePsf2(uint32_t count, uint32_t height, uint32_t width) {
    Bytes f = {0x72, 0xB5, 0x4A, 0x86};
    putU32(f, 0);
    putU32(f, 32);
    putU32(f, 1);
    putU32(f, count);
    putU32(f, height * ((width + 7) / 8));
    putU32(f, height);
    putU32(f, width);
    for (size_t g = 0; g < count; ++g)
        for (size_t r = 0; r < height * ((width + 7) / 8); ++r) f.push_back(glyphRow(g, r));
    for (size_t g = 0; g < count; ++g) {
        const uint32_t code = uint32_t(0x2500 + g);
        f.insert(f.end(), {uint8_t(0xE0 | code >> 12), uint8_t(0x80 | (code >> 6 & 0x3F)),
                           uint8_t(0x80 | (code & 0x3F)), 0xFF});
    }
    return f;
}

TEST(FontImport, ReadsPsf1AndPsf2GlyphsAndTables) {
    for (const Bytes& file : {makePsf1(6), makePsf2(256, 6, 8)}) {
        tools::PsfFont font;
        std::string error;
        ASSERT_TRUE(tools::parsePsf(file, font, error)) << error;
        ASSERT_EQ(font.glyphHeight, 6);
        ASSERT_EQ(font.glyphCount(), 256u);
        EXPECT_EQ(font.glyphs[0x41 * 6 + 2], glyphRow(0x41, 2));
        ASSERT_EQ(font.unicode.size(), 256u);
        EXPECT_EQ(font.unicode[0x10][0], 0x2510u);
    }
}

TEST(FontImport, RefusesWhatItCannotConvert) {
    Bytes truncated = makePsf1(8);
    truncated.resize(1000);
    Bytes truncated2 = makePsf2(16, 8, 8);
    truncated2.resize(40);
    const struct {
        const char* what;
        Bytes file;
        const char* error;
    } cases[] = {
        {"wide glyphs", makePsf2(16, 16, 9), "glyphs are 9 pixels wide"},
        {"truncated PSF1", truncated, "PSF1 file is truncated"},
        {"truncated PSF2", truncated2, "PSF2 file is truncated"},
        {"no magic", Bytes{'h', 'e', 'l', 'l', 'o'}, "not a PSF1 or PSF2 font"},
    };
    for (const auto& c : cases) {
        tools::PsfFont font;
        std::string error;
        EXPECT_FALSE(tools::parsePsf(c.file, font, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(FontImport, Cp437OrderTakesEachCodeFromTheFirstFontThatHasIt) {
    tools::PsfFont boxes, other;
    std::string error;
    ASSERT_TRUE(tools::parsePsf(makePsf1(4), boxes, error));
    other = boxes;
    for (auto& codes : other.unicode) codes = {0x2588};  // every glyph claims the full block
    std::vector<int> missing;
    tools::PsfFont ordered;
    ASSERT_TRUE(tools::reorderCp437({boxes, other}, ordered, missing, error)) << error;
    ASSERT_EQ(ordered.glyphs.size(), 256u * 4);
    // 0xC4 is U+2500, glyph 0 of the test font; 0xB3 is U+2502, glyph 2; 'A' is glyph 0x41.
    EXPECT_EQ(ordered.glyphs[0xC4 * 4 + 1], glyphRow(0x00, 1));
    EXPECT_EQ(ordered.glyphs[0xB3 * 4 + 1], glyphRow(0x02, 1));
    EXPECT_EQ(ordered.glyphs['A' * 4 + 3], glyphRow(0x41, 3));
    // The full block (U+2588 = glyph 0x88) comes from the first font, not the second.
    EXPECT_EQ(ordered.glyphs[0xDB * 4], glyphRow(0x88, 0));
    // 'B' is in neither: blank and reported.
    EXPECT_EQ(ordered.glyphs['B' * 4], 0);
    EXPECT_NE(std::find(missing.begin(), missing.end(), 'B'), missing.end());
}

TEST(FontImport, HeightChangesAreCentredAndJoinLinesContinuesBoxGlyphs) {
    tools::PsfFont font;
    font.glyphHeight = 4;
    font.glyphs.assign(256 * 4, 0);
    for (size_t g = 0; g < 256; ++g)
        for (size_t r = 0; r < 4; ++r)
            font.glyphs[g * 4 + r] = uint8_t(0x10 * (r + 1) + (g & 0x0F));

    tools::PsfFont padded = font;
    tools::changeHeight(padded, 7, false);  // 1 row above, 2 below
    const Bytes letter(padded.glyphs.begin() + 'A' * 7, padded.glyphs.begin() + 'A' * 7 + 7);
    EXPECT_EQ(letter, (Bytes{0, 0x11, 0x21, 0x31, 0x41, 0, 0}));

    tools::PsfFont joined = font;
    tools::changeHeight(joined, 7, true);
    const Bytes box(joined.glyphs.begin() + 0xC4 * 7, joined.glyphs.begin() + 0xC4 * 7 + 7);
    EXPECT_EQ(box, (Bytes{0x14, 0x14, 0x24, 0x34, 0x44, 0x44, 0x44}));  // edge rows repeat
    const Bytes shade(joined.glyphs.begin() + 0xB1 * 7, joined.glyphs.begin() + 0xB1 * 7 + 7);
    EXPECT_EQ(shade, (Bytes{0x41, 0x11, 0x21, 0x31, 0x41, 0x11, 0x21}));  // the period goes on
    EXPECT_EQ(joined.glyphs['A' * 7], 0);                                 // letters are only padded

    tools::PsfFont cropped = font;
    tools::changeHeight(cropped, 2, true);  // one row off the top, one off the bottom
    EXPECT_EQ(Bytes(cropped.glyphs.begin() + 'A' * 2, cropped.glyphs.begin() + 'A' * 2 + 2),
              (Bytes{0x21, 0x31}));
}

TEST(FontImport, CommandWritesRawGlyphs) {
    const fs::path dir = fs::temp_directory_path() / ("vgacell-font-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string error;
    const std::string psf = (dir / "in.psf").string();
    ASSERT_TRUE(tools::writeOutputFile(psf, makePsf2(256, 8, 8), error));
    const std::string out = (dir / "out.fnt").string();
    EXPECT_EQ(tools::runFontImport({psf, "-o", out, "--height", "10"}), 0);
    Bytes raw;
    ASSERT_TRUE(tools::readInputFile(out, tools::PSF_INPUT, raw, error));
    ASSERT_EQ(raw.size(), 2560u);
    EXPECT_EQ(raw[3 * 10 + 1], glyphRow(3, 0));

    EXPECT_EQ(tools::runFontImport({psf, "-o", out, "--height", "0"}), 2);
    EXPECT_EQ(tools::runFontImport({psf}), 2);
    EXPECT_EQ(tools::runFontImport({psf, psf, "-o", out}), 2);  // merging needs --cp437
    EXPECT_EQ(tools::runFontImport({(dir / "none.psf").string(), "-o", out}), 1);
    EXPECT_EQ(tools::runFontImport({"--help"}), 0);
    fs::remove_all(dir);
}

// The vertical line (0xB3), the cross (0xC5) and the shades reach the top and bottom rows
// of every shipped font, so that they meet the cells above and below.
TEST(ShippedFonts, BoxDrawingReachesBothEdges) {
    for (const tools::ShippedFont& shipped : tools::shippedFonts()) {
        Bytes glyphs;
        std::string error;
        ASSERT_TRUE(tools::loadShippedFont(shipped.fontFile, glyphs, error)) << error;
        const size_t h = shipped.glyphHeight;
        ASSERT_EQ(glyphs.size(), 256 * h) << shipped.file;
        for (const int code : {0xB0, 0xB1, 0xB2, 0xB3, 0xBA, 0xC5, 0xCE, 0xDB}) {
            EXPECT_NE(glyphs[code * h], 0) << shipped.file << " code " << code << " top";
            EXPECT_NE(glyphs[code * h + h - 1], 0) << shipped.file << " code " << code << " bottom";
        }
        EXPECT_NE(glyphs['A' * h + h / 2], 0) << shipped.file;
    }
}

// Fonts as Debian ships them (.psf.gz) import like the plain file; the heights the import
// writes are the ones the driver opens.
TEST(FontImport, CompressedFontsAndTheDriversHeights) {
    const fs::path dir =
        fs::temp_directory_path() / ("vgacell-fontgz-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string error;
    const Bytes plain = makePsf2(256, 16, 8);
    Bytes cut = gzipped(plain);
    cut.resize(cut.size() / 2);
    Bytes tall = makePsf2(256, 32, 8);
    const struct {
        const char* what;
        Bytes file;
        std::vector<std::string> options;
        int status;
        size_t bytes;  // of the raw font written
    } cases[] = {
        {"plain", plain, {}, 0, 256 * 16},
        {"gzip", gzipped(plain), {}, 0, 256 * 16},
        {"gzip cut short", cut, {}, 1, 0},
        {"20 lines", plain, {"--height", "20"}, 0, 256 * 20},
        {"21 lines", plain, {"--height", "21"}, 2, 0},
        {"32-line font as it is", tall, {}, 1, 0},
        {"32-line font cropped", gzipped(tall), {"--height", "19"}, 0, 256 * 19},
    };
    const std::string out = (dir / "out.fnt").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(out);
        const std::string in = (dir / "in.psf.gz").string();
        ASSERT_TRUE(tools::writeOutputFile(in, c.file, error));
        std::vector<std::string> args = {in, "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(tools::runFontImport(args), c.status);
        Bytes raw;
        if (c.status == 0) {
            ASSERT_TRUE(tools::readInputFile(out, tools::PSF_INPUT, raw, error)) << error;
            EXPECT_EQ(raw.size(), c.bytes);
        }
    }
    Bytes fromPlain, fromPacked;
    ASSERT_TRUE(tools::writeOutputFile((dir / "a.psf").string(), plain, error));
    ASSERT_TRUE(tools::writeOutputFile((dir / "b.psf.gz").string(), gzipped(plain), error));
    ASSERT_EQ(tools::runFontImport({(dir / "a.psf").string(), "-o", (dir / "a.fnt").string()}), 0);
    ASSERT_EQ(tools::runFontImport({(dir / "b.psf.gz").string(), "-o", (dir / "b.fnt").string()}),
              0);
    ASSERT_TRUE(tools::readInputFile((dir / "a.fnt").string(), tools::PSF_INPUT, fromPlain, error));
    ASSERT_TRUE(
        tools::readInputFile((dir / "b.fnt").string(), tools::PSF_INPUT, fromPacked, error));
    EXPECT_EQ(fromPacked, fromPlain);
    fs::remove_all(dir);
}

}  // namespace
