// Fuzz target: bytes as a font file for `vgacell font import`: read as PSF1 or PSF2, put in
// code page 437 order (alone and beside itself) and brought to another height, with and
// without joined lines. Nothing may crash or read outside the file; what comes out must be
// whole glyphs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/font/font_import.h"

namespace {

void expectWhole(const tools::PsfFont& font, const char* step) {
    if (font.glyphHeight != 0 && font.glyphs.size() % font.glyphHeight == 0) return;
    std::fprintf(stderr, "font_fuzz: %s left %zu bytes for glyphs of %u lines\n", step,
                 font.glyphs.size(), unsigned(font.glyphHeight));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    tools::PsfFont font;
    std::string error;
    if (!tools::parsePsf(file, font, error)) return 0;
    expectWhole(font, "reading");
    // The last byte picks the height to change to, 1 to 32 lines.
    const uint16_t height = uint16_t(1 + (size ? data[size - 1] % 32 : 0));

    tools::PsfFont ordered;
    std::vector<int> missing;
    if (tools::reorderCp437({font}, ordered, missing, error)) {
        expectWhole(ordered, "reordering");
        if (ordered.glyphCount() != 256) {
            std::fprintf(stderr, "font_fuzz: %zu glyphs in code page 437 order\n",
                         ordered.glyphCount());
            std::abort();
        }
        tools::changeHeight(ordered, height, true);
        expectWhole(ordered, "changing the height, lines joined");
    }
    tools::PsfFont pair;
    tools::reorderCp437({font, font}, pair, missing, error);
    tools::changeHeight(font, height, false);
    expectWhole(font, "changing the height");
    if (font.glyphHeight != height) {
        std::fprintf(stderr, "font_fuzz: asked for %u lines, got %u\n", unsigned(height),
                     unsigned(font.glyphHeight));
        std::abort();
    }
    return 0;
}
