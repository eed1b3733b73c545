/*
 * Builds a configuration resource in memory, as a header followed by tagged chunks. The setters of
 * ConfigBuilder only record what is wanted and return the builder for chaining; bytes lays
 * everything out, so their order matters only among calls that touch the chunk list. The functions
 * in the chunk namespace make the data to hand to chunk or replace, with putWord appending words
 * and setWord filling them in at fixed offsets.
 */
#include "tools/config/config_builder.h"

#include <algorithm>

#include "config/config.h"
#include "graphics/graphics.h"

namespace tools {

ConfigBuilder& ConfigBuilder::version(uint16_t value) {
    version_ = value;
    return *this;
}

ConfigBuilder& ConfigBuilder::chunk(uint16_t tag, Bytes data) {
    chunks_.push_back({tag, std::move(data)});
    return *this;
}

ConfigBuilder& ConfigBuilder::replace(uint16_t tag, Bytes data) {
    for (BuilderChunk& existing : chunks_) {
        if (existing.tag == tag) {
            existing.data = std::move(data);
            return *this;
        }
    }
    return chunk(tag, std::move(data));
}

// The end chunk is not in this list, as bytes adds it, so leaving that one out takes withoutEnd.
ConfigBuilder& ConfigBuilder::without(uint16_t tag) {
    std::erase_if(chunks_, [tag](const BuilderChunk& c) { return c.tag == tag; });
    return *this;
}

ConfigBuilder& ConfigBuilder::withoutEnd() {
    end_ = false;
    return *this;
}

ConfigBuilder& ConfigBuilder::trailing(Bytes bytes) {
    trailing_ = std::move(bytes);
    return *this;
}

ConfigBuilder& ConfigBuilder::sizeWord(uint16_t value) {
    // A separate flag, so that 0 can also be forced as the size word.
    sizeWordSet_ = true;
    sizeWord_ = value;
    return *this;
}

// Each chunk is a tag word, a length word and the data; the length leaves out those four bytes.
// The builder is not changed, so it can be altered and laid out again.
Bytes ConfigBuilder::bytes() const {
    Bytes out;
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, version_);
    putWord(out, 0);
    for (const BuilderChunk& c : chunks_) {
        putWord(out, c.tag);
        putWord(out, uint16_t(c.data.size()));
        out.insert(out.end(), c.data.begin(), c.data.end());
    }
    if (end_) {
        putWord(out, TAG_END);
        putWord(out, 0);
    }
    out.insert(out.end(), trailing_.begin(), trailing_.end());
    // Done last because the total is known only now; the first word was written as 0 to hold the
    // place. The total includes the trailing bytes.
    setWord(out, 0, sizeWordSet_ ? sizeWord_ : uint16_t(out.size()));
    return out;
}

// Low byte first: 0x0103 is stored as 03 01.
void putWord(Bytes& bytes, uint16_t value) {
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

// Overwrites two bytes that must already exist; at throws std::out_of_range rather than growing
// the vector.
void setWord(Bytes& bytes, size_t offset, uint16_t value) {
    bytes.at(offset) = uint8_t(value);
    bytes.at(offset + 1) = uint8_t(value >> 8);
}

uint16_t getWord(const Bytes& bytes, size_t offset) {
    return uint16_t(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

namespace chunk {

Bytes info(uint16_t textColumns, uint16_t lastTextRow) {
    Bytes data(22, 0);
    setWord(data, 0, textColumns);
    setWord(data, 2, lastTextRow);
    return data;
}

Bytes mode(uint8_t biosMode, uint8_t modeFlags, uint16_t lineCount, uint16_t clearLength) {
    Bytes data(20, 0);
    data[0] = biosMode;
    data[1] = modeFlags;
    setWord(data, 8, lineCount);
    setWord(data, 14, clearLength);
    return data;
}

Bytes font(uint16_t glyphCount, uint16_t glyphHeight, const std::string& fontFile) {
    Bytes data(27, 0);
    setWord(data, 2, glyphCount);
    setWord(data, 6, glyphHeight);
    // The name starts at 14 and the data ends at 27, so copying at most 12 characters leaves byte
    // 26 zero and the name always terminated.
    std::copy_n(fontFile.begin(), std::min<size_t>(fontFile.size(), 12), data.begin() + 14);
    return data;
}

Bytes foreground(const std::array<uint8_t, 32>& colors) {
    return Bytes(colors.begin(), colors.end());
}

Bytes background(const std::array<uint8_t, 4>& colors) {
    return Bytes(colors.begin(), colors.end());
}

Bytes palette(const std::array<uint16_t, 16>& values) {
    Bytes data;
    for (uint16_t value : values) putWord(data, value);
    return data;
}

// Each dimension entry takes four bytes after the two leading words: pattern 0 has its height at 4
// and width at 6, pattern 1 at 8 and 10. The bitmaps follow the head back to back, in list order,
// and entries without a pattern stay zero.
Bytes patterns(const std::vector<Pattern>& list) {
    Bytes data(PATTERN_HEAD_BYTES, 0);
    Bytes bitmaps;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i < 12) {
            setWord(data, 4 + 4 * i, list[i].height);
            setWord(data, 6 + 4 * i, list[i].width);
        }
        bitmaps.insert(bitmaps.end(), list[i].bits.begin(), list[i].bits.end());
    }
    setWord(data, 0, uint16_t(list.size()));
    setWord(data, 2, uint16_t(bitmaps.size()));
    data.insert(data.end(), bitmaps.begin(), bitmaps.end());
    return data;
}

Bytes deviceBytes(const Bytes& table) {
    Bytes data;
    putWord(data, uint16_t(table.size()));
    data.insert(data.end(), table.begin(), table.end());
    return data;
}

Bytes deviceEntries(const std::vector<std::array<uint8_t, 15>>& entries) {
    Bytes data;
    // Counts entries, not bytes: three entries give the word 3 and 45 bytes after it.
    putWord(data, uint16_t(entries.size()));
    for (const auto& entry : entries) data.insert(data.end(), entry.begin(), entry.end());
    return data;
}

}  // namespace chunk

}  // namespace tools
