// Configuration resources built in code: a ConfigBuilder that lays out the header and a
// list of tagged chunks, helpers that lay out each known chunk's data, and a complete test
// configuration (every chunk the driver knows) for the bench's tests.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

using Bytes = std::vector<uint8_t>;

struct BuilderChunk {
    uint16_t tag;
    Bytes data;
};

class ConfigBuilder {
   public:
    ConfigBuilder& version(uint16_t value);
    // Appends a chunk; a chunk of the same tag already there stays, ahead of it.
    ConfigBuilder& chunk(uint16_t tag, Bytes data);
    // Replaces the data of the first chunk with that tag (appends it when there is none).
    ConfigBuilder& replace(uint16_t tag, Bytes data);
    // Drops every chunk with that tag.
    ConfigBuilder& without(uint16_t tag);
    // Leaves the TAG_END chunk off the list.
    ConfigBuilder& withoutEnd();
    // Bytes written after the TAG_END chunk (or after the last chunk without one).
    ConfigBuilder& trailing(Bytes bytes);
    // The size word written at offset 0; by default the resource's real size.
    ConfigBuilder& sizeWord(uint16_t value);

    const std::vector<BuilderChunk>& chunks() const { return chunks_; }
    // Header, chunks in order, TAG_END (length 0), trailing bytes.
    Bytes bytes() const;

   private:
    uint16_t version_ = 0x0103;
    std::vector<BuilderChunk> chunks_;
    bool end_ = true;
    Bytes trailing_;
    bool sizeWordSet_ = false;
    uint16_t sizeWord_ = 0;
};

// Little-endian word helpers for laying out chunk data.
void putWord(Bytes& bytes, uint16_t value);
void setWord(Bytes& bytes, size_t offset, uint16_t value);
uint16_t getWord(const Bytes& bytes, size_t offset);

namespace chunk {

// TAG_INFO: 22 bytes; the 14 passed-through bytes and the words at 18 and 20 zero.
Bytes info(uint16_t textColumns, uint16_t lastTextRow);
// TAG_MODE_MAIN / TAG_MODE_ALT: 10 mode bytes then the 10 bytes of the mode extra.
Bytes mode(uint8_t biosMode, uint8_t modeFlags, uint16_t lineCount, uint16_t clearLength);
// TAG_FONT: 27 bytes; the name is zero-padded to 13 bytes (at most 12 characters).
Bytes font(uint16_t glyphCount, uint16_t glyphHeight, const std::string& fontFile);
Bytes foreground(const std::array<uint8_t, 32>& colors);  // group x 8 + index
Bytes background(const std::array<uint8_t, 4>& colors);
Bytes palette(const std::array<uint16_t, 16>& values);

struct Pattern {
    uint16_t height;
    uint16_t width;
    Bytes bits;  // height rows of (width + 7) / 8 bytes, MSB leftmost
};
// TAG_PATTERNS: count, total, 12 dimension entries, then the bitmaps.
Bytes patterns(const std::vector<Pattern>& list);
// TAG_DEVICE_BYTES: a count word and the bytes.
Bytes deviceBytes(const Bytes& table);
// TAG_DEVICE_ENTRIES: a count word and 15 bytes per entry.
Bytes deviceEntries(const std::vector<std::array<uint8_t, 15>>& entries);

}  // namespace chunk

// The test configuration: 350 colour lines (mode 0x10), 80 x 25 cells of 14-line glyphs,
// font TEST_FONT_FILE of 256 glyphs, every known chunk present (TAG_INFO, both modes, font,
// colours, palette, device template, two patterns {8x8, 4x12}, 5 device bytes, 3 device
// entries, both aux chunks). Tests change it through the builder.
constexpr const char* TEST_FONT_FILE = "TEST14.FNT";
ConfigBuilder testConfigurationBuilder();
Bytes testConfiguration();
// Deterministic glyphs for tests: glyph g, row r holds uint8_t(g * 7 + r * 13 + 1).
Bytes testFont(uint16_t glyphHeight = 14, uint16_t glyphCount = 256);

// The values the test configuration holds, for tests that check what reached the driver.
extern const std::array<uint8_t, 32> TEST_FOREGROUND;
extern const std::array<uint8_t, 4> TEST_BACKGROUND;
extern const std::array<uint16_t, 16> TEST_PALETTE;
// Byte i of the 292-byte device template.
uint8_t testTemplateByte(uint16_t i);

}  // namespace tools
