/*
 * Turns console font bytes into glyph rows with a list of code points for each glyph, then
 * rearranges and resizes those rows. Packed input goes through inflateIfCompressed before
 * parsePsf, which picks a parser by the magic bytes; the parser stores the glyphs first, because
 * the table readers size their lists from the glyph count. reorderCp437 needs those lists and
 * gives a font without them, where a glyph's index is its code page 437 code. changeHeight with
 * joinLines relies on that index, so it belongs after the reordering.
 */
#include "tools/font/font_import.h"

#include <zlib.h>

#include <algorithm>

namespace tools {

namespace {

// Least significant byte first: 20 00 00 00 reads as 32. The caller must know that at + 3 lies
// inside the file, which parsePsf2 ensures by its 32-byte test.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// PSF1 table: per glyph, 16-bit code points; 0xFFFE starts a sequence (skipped here),
// 0xFFFF ends the glyph's entry.
void readPsf1Table(const std::vector<uint8_t>& file, size_t at, PsfFont& font) {
    // Each glyph gets a list, even when the table ends early, so unicode is as long as glyphCount.
    // An empty outer vector therefore means that the font has no table at all.
    font.unicode.assign(font.glyphCount(), {});
    size_t glyph = 0;
    bool inSequence = false;
    for (; at + 1 < file.size() && glyph < font.glyphCount(); at += 2) {
        const uint16_t code = uint16_t(file[at] | file[at + 1] << 8);
        if (code == 0xFFFF) {
            ++glyph;
            inSequence = false;
        } else if (code == 0xFFFE) {
            // The flag lasts until the glyph's 0xFFFF, so every code after the first sequence mark
            // is dropped. A glyph for a combination is not mistaken for one of its parts.
            inSequence = true;
        } else if (!inSequence) {
            font.unicode[glyph].push_back(code);
        }
    }
}

// PSF2 table: per glyph, UTF-8 strings; 0xFE starts a sequence, 0xFF ends the entry.
void readPsf2Table(const std::vector<uint8_t>& file, size_t at, PsfFont& font) {
    font.unicode.assign(font.glyphCount(), {});
    size_t glyph = 0;
    bool inSequence = false;
    while (at < file.size() && glyph < font.glyphCount()) {
        const uint8_t lead = file[at];
        // Neither 0xFF nor 0xFE occurs in UTF-8 text, so both marks can be tested before the byte
        // is decoded as a lead.
        if (lead == 0xFF) {
            ++glyph, ++at, inSequence = false;
            continue;
        }
        if (lead == 0xFE) {
            ++at, inSequence = true;
            continue;
        }
        // The lead byte gives the number of continuation bytes, and the mask keeps its payload
        // bits. For E2 96 91, extra is 2 and the mask 0x0F leaves 2; six bits from each further
        // byte give 0x96, then 0x2591.
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        uint32_t code = extra == 0 ? lead : uint32_t(lead & (0x3F >> extra));
        for (int i = 1; i <= extra && at + size_t(i) < file.size(); ++i)
            code = code << 6 | (file[at + size_t(i)] & 0x3F);
        // Steps over the whole character even inside a sequence, so the next byte looked at is
        // again a lead or a mark.
        at += size_t(extra) + 1;
        if (!inSequence) font.unicode[glyph].push_back(code);
    }
}

// A file of several gzip members inflates to their bytes one after another, as gzip -d
// gives them; bytes after the last member that start no other are refused.
bool inflateGzip(const std::vector<uint8_t>& packed, std::vector<uint8_t>& file,
                 std::string& error) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and check the gzip trailer.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return error = "zlib: no memory", false;
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = uInt(packed.size());
    int status = Z_OK;
    uint8_t buffer[16384];
    while (status == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        file.insert(file.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        // Replaces even Z_STREAM_END, so a complete but oversized font fails too; the message
        // below is then chosen by size. Testing after each buffer keeps the excess to 16384 bytes
        // at most.
        if (file.size() > MAX_FONT_FILE_BYTES) status = Z_MEM_ERROR;
        if (status == Z_BUF_ERROR && stream.avail_in == 0) status = Z_DATA_ERROR;  // cut short
        // The reset leaves next_in and avail_in alone and returns Z_OK, so the loop carries on
        // with the next member. Any other remainder ends the loop and is counted as trailing
        // bytes.
        if (status == Z_STREAM_END && stream.avail_in >= 2 && stream.next_in[0] == 0x1F &&
            stream.next_in[1] == 0x8B)
            status = inflateReset(&stream);
    }
    const size_t trailing = stream.avail_in;
    inflateEnd(&stream);
    if (status == Z_STREAM_END && trailing == 0) return true;
    if (status == Z_STREAM_END)
        error = std::to_string(trailing) + " bytes after the end of the gzip stream";
    else if (file.size() > MAX_FONT_FILE_BYTES)
        error = "the compressed font inflates to more than " +
                std::to_string(MAX_FONT_FILE_BYTES >> 20) + " MB";
    else
        error = "the gzip stream is broken or cut short";
    return false;
}

bool parsePsf1(const std::vector<uint8_t>& file, PsfFont& font, std::string& error) {
    const uint8_t mode = file[2];
    const size_t count = (mode & 0x01) != 0 ? 512 : 256;
    font.glyphHeight = file[3];
    if (font.glyphHeight == 0) return error = "PSF1 glyph height is 0", false;
    // A 256-glyph font of 16 lines needs 4096 glyph bytes, 4100 with the header; the Unicode
    // table, if flagged, starts right there.
    const size_t bytes = count * font.glyphHeight;
    if (file.size() < 4 + bytes)
        return error = "PSF1 file is truncated: " + std::to_string(count) + " glyphs need " +
                       std::to_string(4 + bytes) + " bytes",
               false;
    font.glyphs.assign(file.begin() + 4, file.begin() + long(4 + bytes));
    if ((mode & 0x02) != 0) readPsf1Table(file, 4 + bytes, font);
    return true;
}

bool parsePsf2(const std::vector<uint8_t>& file, PsfFont& font, std::string& error) {
    if (file.size() < 32) return error = "PSF2 header is truncated", false;
    const uint32_t headerSize = u32(file, 8);
    const uint32_t flags = u32(file, 12);
    const uint32_t count = u32(file, 16);
    const uint32_t glyphBytes = u32(file, 20);
    const uint32_t height = u32(file, 24);
    const uint32_t width = u32(file, 28);
    if (width != 8)
        return error = "glyphs are " + std::to_string(width) + " pixels wide; only 8 are supported",
               false;
    // At 8 pixels a row is one byte, so the bytes per glyph must equal the height. The limits also
    // keep the height within uint16_t and the glyph data below 16 MB.
    if (height == 0 || height > 255 || glyphBytes != height || count == 0 || count > 65535)
        return error = "PSF2 header is inconsistent (height " + std::to_string(height) +
                       ", bytes per glyph " + std::to_string(glyphBytes) + ", glyphs " +
                       std::to_string(count) + ")",
               false;
    // Computed in 64 bits because a header size near 4 GB plus the glyph bytes would wrap in 32
    // and pass the size test below.
    const uint64_t end = uint64_t(headerSize) + uint64_t(count) * glyphBytes;
    if (headerSize < 32 || file.size() < end)
        return error = "PSF2 file is truncated: " + std::to_string(count) + " glyphs need " +
                       std::to_string(end) + " bytes",
               false;
    font.glyphHeight = uint16_t(height);
    // The glyphs start at the header size the file states, so a header longer than 32 bytes is
    // stepped over.
    font.glyphs.assign(file.begin() + long(headerSize), file.begin() + long(end));
    if ((flags & 1) != 0) readPsf2Table(file, size_t(end), font);
    return true;
}

}  // namespace

bool inflateIfCompressed(std::vector<uint8_t>& file, std::string& error) {
    if (file.size() < 2 || file[0] != 0x1F || file[1] != 0x8B) return true;
    // A separate buffer leaves the caller's bytes unchanged when inflating fails.
    std::vector<uint8_t> inflated;
    if (!inflateGzip(file, inflated, error)) return false;
    file = std::move(inflated);
    return true;
}

bool parsePsf(const std::vector<uint8_t>& file, PsfFont& font, std::string& error) {
    // Clears a reused font, so no Unicode table of an earlier one survives. After a failure the
    // font may be partly filled; use it only on true.
    font = PsfFont{};
    if (file.size() >= 4 && file[0] == 0x36 && file[1] == 0x04) return parsePsf1(file, font, error);
    if (file.size() >= 4 && file[0] == 0x72 && file[1] == 0xB5 && file[2] == 0x4A &&
        file[3] == 0x86)
        return parsePsf2(file, font, error);
    error = "not a PSF1 or PSF2 font (no PSF magic at the start)";
    return false;
}

namespace {

// Other code points that serve the same character in fonts that lack the first choice.
uint32_t alternative(uint32_t code) {
    switch (code) {
        case 0x00DF:
            return 0x03B2;  // sharp s / beta
        case 0x00B5:
            return 0x03BC;  // micro / mu
        case 0x03C6:
            return 0x0278;  // phi
        case 0x03B5:
            return 0x2208;  // epsilon / element of
        case 0x2219:
            return 0x00B7;  // bullet operator / middle dot
        case 0x00A0:
            return 0x0020;  // no-break space
        // Lets code 0 take the font's space glyph when no glyph lists code point 0.
        case 0x0000:
            return 0x0020;
        case 0x25BA:
            return 0x25B6;  // pointers: triangles
        case 0x25C4:
            return 0x25C0;
        default:
            return code;
    }
}

long glyphFor(const PsfFont& font, uint32_t code) {
    // The first glyph that lists the code wins when several do. A font without a table gives -1
    // for every code.
    for (size_t g = 0; g < font.unicode.size(); ++g)
        if (std::find(font.unicode[g].begin(), font.unicode[g].end(), code) !=
            font.unicode[g].end())
            return long(g);
    return -1;
}

}  // namespace

bool hasCp437Glyph(const PsfFont& font, uint8_t code) {
    const uint32_t wanted = cp437ToUnicode(code);
    // Keep these two lookups in step with reorderCp437, or fallbackFonts would count glyphs that
    // the reordering does not find.
    return glyphFor(font, wanted) >= 0 || glyphFor(font, alternative(wanted)) >= 0;
}

bool reorderCp437(const std::vector<PsfFont>& fonts, PsfFont& ordered, std::vector<int>& missing,
                  std::string& error) {
    for (const PsfFont& font : fonts) {
        if (font.unicode.empty())
            return error =
                       "a font has no Unicode table, so its glyphs cannot be put in code page "
                       "437 order",
                   false;
        if (font.glyphHeight != fonts.front().glyphHeight)
            return error = "the fonts have different glyph heights", false;
    }
    missing.clear();
    ordered = PsfFont{};
    ordered.glyphHeight = fonts.empty() ? 0 : fonts.front().glyphHeight;
    // Zeroed rows make the codes left in missing blank. An empty font list gives height 0 and no
    // glyph bytes, with codes 1 to 255 all missing.
    ordered.glyphs.assign(256 * size_t(ordered.glyphHeight), 0);
    for (int code = 0; code < 256; ++code) {
        const uint32_t wanted = cp437ToUnicode(uint8_t(code));
        bool found = code == 0;  // code 0 stays blank when no font names it
        for (const PsfFont& font : fonts) {
            long glyph = glyphFor(font, wanted);
            // The substitute is tried before moving on, so an earlier font's substitute beats a
            // later font's exact match.
            if (glyph < 0) glyph = glyphFor(font, alternative(wanted));
            if (glyph < 0) continue;
            std::copy_n(font.glyphs.begin() + glyph * font.glyphHeight, font.glyphHeight,
                        ordered.glyphs.begin() + long(code) * font.glyphHeight);
            found = true;
            break;
        }
        if (!found) missing.push_back(code);
    }
    return true;
}

void changeHeight(PsfFont& font, uint16_t height, bool joinLines) {
    const int from = font.glyphHeight;
    // Division rounds toward zero: 16 to 19 gives 1, one row above and two below; 16 to 13 gives
    // -1, one row cut above and two below.
    const int top = (int(height) - from) / 2;  // rows added above (negative: cropped)
    std::vector<uint8_t> out;
    for (size_t g = 0; g < font.glyphCount(); ++g) {
        const auto glyph = font.glyphs.begin() + long(g * size_t(from));
        const bool joins = joinLines && g >= 0xB0 && g <= 0xDF;
        // From 14 to 16 rows, row 0 has source -1. A period of 4 turns it into row 3, in phase
        // with the shade pattern; a period of 1 stops at row 0, the edge.
        const int period = g <= 0xB2 ? 4 : 1;  // shades repeat every 4 rows at most
        for (int row = 0; row < height; ++row) {
            int source = row - top;
            if (joins) {
                while (source < 0) source += period;
                while (source >= from) source -= period;
            }
            out.push_back(source >= 0 && source < from ? glyph[source] : 0);
        }
    }
    font.glyphs = std::move(out);
    font.glyphHeight = height;
}

}  // namespace tools
