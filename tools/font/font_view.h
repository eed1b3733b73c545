// Fonts the other way: a raw font (or a PSF one) as a picture of its glyph table, and as a
// PSF2 font for other programs; and where to find the glyphs an import is missing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/png_writer.h"
#include "tools/font/font_import.h"

namespace tools {

// A PSF font (plain or gzip-compressed) or a raw one: glyphCount x glyphHeight bytes, with
// the height given (0: the file taken as 256 glyphs, when its size allows).
bool readAnyFont(const std::string& path, uint16_t height, PsfFont& font, std::string& error);

// The glyphs 16 to a row, ink on white, in a grid, each row labelled with the code of its
// first glyph and each column with the last hex digit (in the labels font, a raw font of
// 256 glyphs of labelHeight lines). Each pixel becomes scale x scale.
sim::IndexedImage glyphTable(const PsfFont& font, const std::vector<uint8_t>& labels,
                             uint16_t labelHeight, int scale);

// The PSF2 file of the font. A font without a Unicode table and 256 glyphs gets the code
// page 437 one, the order the driver's raw fonts are in.
std::vector<uint8_t> psf2File(const PsfFont& font);

// The PSF fonts in folders (*.psf, *.psfu, plain or .gz) of the given glyph height that
// have glyphs for some of the code page 437 codes, most first, at most three; the fonts in
// skip are left out.
struct FallbackFont {
    std::string path;
    size_t codes = 0;  // how many of the codes it has
};
std::vector<FallbackFont> fallbackFonts(const std::vector<int>& codes, uint16_t glyphHeight,
                                        const std::vector<std::string>& folders,
                                        const std::vector<std::string>& skip);

}  // namespace tools
