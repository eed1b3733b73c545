/*
 * Loads a font from disk, draws it as a glyph table, writes it as PSF2 and searches folders for
 * fonts that fill gaps. readAnyFont decides by the leading bytes whether the file goes through the
 * PSF parser or is taken as raw rows, and either way yields a PsfFont for glyphTable and psf2File.
 * An empty Unicode table marks a raw or reordered font, which psf2File takes to be in code page
 * 437 order if it has 256 glyphs. fallbackFonts stands apart: it tests candidates with
 * hasCp437Glyph and returns paths, not glyphs.
 */
#include "tools/font/font_view.h"

#include <algorithm>
#include <filesystem>

#include "tools/config/config_load.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// These are indexes into the palette set in glyphTable, whose entries must stay in this order.
constexpr uint8_t PAPER = 0, INK = 1, GRID = 2, LABEL = 3;
constexpr int GLYPH_WIDTH = 8;
constexpr int CELL_WIDTH = GLYPH_WIDTH + 2;  // a pixel of space each side, the grid between

// Least significant byte first, the order in which parsePsf2 reads the header back: 32 becomes 20
// 00 00 00.
void putU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void putUtf8(std::vector<uint8_t>& out, uint32_t code) {
    // Shortest form for each range: 0x41 stays one byte, 0xE9 becomes C3 A9 and 0x2591 becomes E2
    // 96 91.
    if (code < 0x80) {
        out.push_back(uint8_t(code));
    } else if (code < 0x800) {
        out.insert(out.end(), {uint8_t(0xC0 | code >> 6), uint8_t(0x80 | (code & 0x3F))});
    } else {
        out.insert(out.end(), {uint8_t(0xE0 | code >> 12), uint8_t(0x80 | (code >> 6 & 0x3F)),
                               uint8_t(0x80 | (code & 0x3F))});
    }
}

// Gzip data counts as PSF as well, since its content shows only after inflating; parsePsf then
// refuses it if no PSF magic is inside.
bool isPsf(const std::vector<uint8_t>& file) {
    return (file.size() >= 2 && file[0] == 0x36 && file[1] == 0x04) ||
           (file.size() >= 4 && file[0] == 0x72 && file[1] == 0xB5 && file[2] == 0x4A &&
            file[3] == 0x86) ||
           (file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B);
}

// Draws into an image it only refers to, so the image must outlive it. Pixels outside are dropped
// in set, which lets callers draw up to the edge without clipping.
struct Canvas {
    sim::IndexedImage& image;
    void set(int x, int y, uint8_t colour) {
        if (x >= 0 && y >= 0 && x < image.width && y < image.height)
            image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour;
    }
    // Bit 7 is the leftmost pixel. Clear bits are not painted, so what lies beneath shows through.
    void glyph(const uint8_t* rows, int height, int x, int y, uint8_t colour) {
        for (int row = 0; row < height; ++row)
            for (int bit = 0; bit < GLYPH_WIDTH; ++bit)
                if (rows[row] & (0x80 >> bit)) set(x + bit, y + row, colour);
    }
};

}  // namespace

bool readAnyFont(const std::string& path, uint16_t height, PsfFont& font, std::string& error) {
    std::vector<uint8_t> file;
    if (!readWholeFile(path, file, error)) return false;
    if (isPsf(file)) {
        if (!inflateIfCompressed(file, error) || !parsePsf(file, font, error))
            return error = path + ": " + error, false;
        return true;
    }
    // Only a raw file gets here; a PSF font has its own height and ignores the argument. 4096
    // bytes give 16 lines, and 8192 bytes, 32 lines, is the largest size accepted without a
    // height.
    if (height == 0) {
        if (file.empty() || file.size() % 256 != 0 || file.size() / 256 > 32)
            return error = path + ": " + std::to_string(file.size()) +
                           " bytes, not a PSF font nor 256 glyphs of whole lines; give "
                           "--height",
                   false;
        height = uint16_t(file.size() / 256);
    }
    // The height is not 0 by now, either given or worked out from a non-empty file, so the
    // remainder is defined.
    if (file.empty() || file.size() % height != 0)
        return error = path + ": " + std::to_string(file.size()) +
                       " bytes is not a whole number of glyphs of " + std::to_string(height) +
                       " lines",
               false;
    font = PsfFont{};
    font.glyphHeight = height;
    font.glyphs = std::move(file);
    return true;
}

sim::IndexedImage glyphTable(const PsfFont& font, const std::vector<uint8_t>& labels,
                             uint16_t labelHeight, int scale) {
    const int count = int(font.glyphCount());
    // Rounds up, so a last row with fewer than 16 glyphs still gets its place.
    const int rows = (count + 15) / 16;
    // Row labels hold the full code of the first glyph: F0 for the last row of 256 glyphs, 1F0 for
    // that of 512.
    const int digits = count > 256 ? 3 : 2;
    const int rowHeight = std::max<int>(font.glyphHeight, labelHeight) + 2;
    const int left = digits * GLYPH_WIDTH + 4;
    const int top = labelHeight + 3;
    sim::IndexedImage plain;
    // The extra pixel holds the closing grid line. With 256 glyphs the left margin is 2 * 8 + 4 =
    // 20, so the width is 20 + 160 + 1 = 181.
    plain.width = left + 16 * CELL_WIDTH + 1;
    plain.height = top + rows * rowHeight + 1;
    plain.pixels.assign(size_t(plain.width) * size_t(plain.height), PAPER);
    plain.palette = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xC0, 0xC0, 0xC0, 0x20, 0x40, 0xA0};
    Canvas canvas{plain};
    const auto label = [&](char c, int x, int y) {
        const size_t at = size_t(uint8_t(c)) * labelHeight;
        // A character beyond the end of the labels font is left out, so a short labels font costs
        // labels but not the table.
        if (at + labelHeight <= labels.size()) canvas.glyph(&labels[at], labelHeight, x, y, LABEL);
    };
    constexpr const char* HEX = "0123456789ABCDEF";
    for (int column = 0; column < 16; ++column)
        label(HEX[column], left + column * CELL_WIDTH + 1, 1);
    for (int row = 0; row < rows; ++row) {
        const int code = row * 16;
        for (int d = 0; d < digits; ++d)
            label(HEX[(code >> (4 * (digits - 1 - d))) & 0xF], 1 + d * GLYPH_WIDTH,
                  top + row * rowHeight + 1);
    }
    for (int row = 0; row <= rows; ++row)
        for (int x = left; x < plain.width; ++x) canvas.set(x, top + row * rowHeight, GRID);
    for (int column = 0; column <= 16; ++column)
        for (int y = top; y < plain.height; ++y) canvas.set(left + column * CELL_WIDTH, y, GRID);
    // The offset of 1 steps past the grid line: a glyph fills columns 1 to 8 of its 10-pixel cell
    // and column 9 stays blank.
    for (int g = 0; g < count; ++g)
        canvas.glyph(&font.glyphs[size_t(g) * font.glyphHeight], font.glyphHeight,
                     left + (g % 16) * CELL_WIDTH + 1, top + (g / 16) * rowHeight + 1, INK);
    if (scale <= 1) return plain;
    sim::IndexedImage image;
    image.width = plain.width * scale;
    image.height = plain.height * scale;
    image.palette = plain.palette;
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    // Each target pixel takes the source pixel at its coordinates divided by scale, so at scale 3
    // columns 0 to 2 all copy column 0 and edges stay sharp.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[size_t(y) * size_t(image.width) + size_t(x)] =
                plain.pixels[size_t(y / scale) * size_t(plain.width) + size_t(x / scale)];
    return image;
}

std::vector<uint8_t> psf2File(const PsfFont& font) {
    const size_t count = font.glyphCount();
    const bool cp437 = font.unicode.empty() && count == 256;
    // A table is written only if it has one entry for each glyph; otherwise the flag is 0 and the
    // file ends after the glyphs.
    const bool table = cp437 || font.unicode.size() == count;
    std::vector<uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
    putU32(out, 0);                 // version
    putU32(out, 32);                // header size
    putU32(out, table ? 1 : 0);     // a Unicode table follows the glyphs
    putU32(out, uint32_t(count));   // glyphs
    putU32(out, font.glyphHeight);  // bytes per glyph: one a line
    putU32(out, font.glyphHeight);  // height
    putU32(out, GLYPH_WIDTH);       // width
    out.insert(out.end(), font.glyphs.begin(),
               font.glyphs.begin() + long(count * font.glyphHeight));
    if (!table) return out;
    for (size_t g = 0; g < count; ++g) {
        if (cp437)
            putUtf8(out, cp437ToUnicode(uint8_t(g)));
        else
            for (uint32_t code : font.unicode[g]) putUtf8(out, code);
        // Written even for a glyph without code points, because readers count these marks to know
        // which glyph an entry belongs to.
        out.push_back(0xFF);
    }
    return out;
}

std::vector<FallbackFont> fallbackFonts(const std::vector<int>& codes, uint16_t glyphHeight,
                                        const std::vector<std::string>& folders,
                                        const std::vector<std::string>& skip) {
    std::vector<FallbackFont> found;
    std::vector<fs::path> seen;
    // Canonical paths make a skipped font match under another spelling or through a symbolic link.
    // The error code keeps a bad path from throwing.
    for (const std::string& path : skip) {
        std::error_code error;
        seen.push_back(fs::weakly_canonical(path, error));
    }
    for (const std::string& folder : folders) {
        std::error_code error;
        std::vector<fs::directory_entry> entries;
        for (const auto& entry : fs::directory_iterator(folder, error)) entries.push_back(entry);
        // Directory order is unspecified; sorting makes the result repeatable, and the stable sort
        // below keeps this order among fonts with equal counts.
        std::sort(entries.begin(), entries.end());
        for (const fs::directory_entry& entry : entries) {
            const std::string name = entry.path().filename().string();
            const bool psf = name.find(".psf") != std::string::npos;
            std::error_code ignored;
            const fs::path canonical = fs::weakly_canonical(entry.path(), ignored);
            if (!psf || !entry.is_regular_file(ignored) ||
                std::find(seen.begin(), seen.end(), canonical) != seen.end())
                continue;
            // Recorded before the font is read, so a second link to the same file is passed over
            // even if the font turns out unusable.
            seen.push_back(canonical);
            std::vector<uint8_t> file;
            std::string why;
            PsfFont font;
            // The size test comes first, so a huge file is never read; a failed file_size returns
            // the largest value and is rejected here too. The height must match because
            // reorderCp437 refuses mixed heights.
            if (entry.file_size(ignored) > MAX_FONT_FILE_BYTES ||
                !readWholeFile(entry.path().string(), file, why) ||
                !inflateIfCompressed(file, why) || !parsePsf(file, font, why) ||
                font.glyphHeight != glyphHeight || font.unicode.empty())
                continue;
            FallbackFont fallback{entry.path().string(), 0};
            for (int code : codes) fallback.codes += hasCp437Glyph(font, uint8_t(code)) ? 1 : 0;
            if (fallback.codes != 0) found.push_back(fallback);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const FallbackFont& a, const FallbackFont& b) {
        return a.codes > b.codes;
    });
    if (found.size() > 3) found.resize(3);
    return found;
}

}  // namespace tools
