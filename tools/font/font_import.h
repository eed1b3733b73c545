// PC Screen Font (PSF1 and PSF2) glyphs 8 pixels wide, converted to the driver's raw font
// format: glyphCount x glyphHeight bytes, one byte per glyph line, MSB the leftmost pixel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct PsfFont {
    uint16_t glyphHeight = 0;
    std::vector<uint8_t> glyphs;                 // glyphCount x glyphHeight bytes
    std::vector<std::vector<uint32_t>> unicode;  // code points of each glyph, when given
    size_t glyphCount() const { return glyphHeight == 0 ? 0 : glyphs.size() / glyphHeight; }
};

// A gzip-compressed file (as .psf.gz, the form Debian ships console fonts in) inflated in
// place; any other file is left as it is. Fails on a broken stream or one that inflates past
// MAX_FONT_FILE_BYTES.
constexpr size_t MAX_FONT_FILE_BYTES = 16 << 20;
bool inflateIfCompressed(std::vector<uint8_t>& file, std::string& error);

// Reads a PSF1 or PSF2 font (not compressed). Fails on another format, a width other
// than 8 or a truncated file, with the reason in error.
bool parsePsf(const std::vector<uint8_t>& file, PsfFont& font, std::string& error);

// Puts 256 glyphs in code page 437 order through the fonts' Unicode tables: each code takes
// its glyph from the first font that has one (so fonts of one family can fill each other's
// gaps). Codes that no font has get a blank glyph and are listed in missing. The fonts must
// have one glyph height.
bool reorderCp437(const std::vector<PsfFont>& fonts, PsfFont& ordered, std::vector<int>& missing,
                  std::string& error);

// Whether the font's Unicode table gives a glyph for the code page 437 code, as
// reorderCp437 looks for it.
bool hasCp437Glyph(const PsfFont& font, uint8_t code);

// Pads (blank rows) or crops to the new height, centred: an odd difference puts the extra
// row at the bottom. With joinLines, glyphs 0xB0-0xDF (shades, box drawing and blocks in
// code page 437) continue into the added rows so that lines and shades still meet between
// cells: shades repeat their 4-row period, the others repeat their edge row.
void changeHeight(PsfFont& font, uint16_t height, bool joinLines);

// Code page 437 code to Unicode (0x00 maps to 0, the blank glyph).
uint32_t cp437ToUnicode(uint8_t code);

}  // namespace tools
