/*
 * Converts the data of configuration chunks to JSON fields and back, with a decode and an encode
 * function for each layout. Callers pick a pair by tag or by name through the table at the end. A
 * decoder for a fixed layout checks the length, adds fields from fixed offsets and returns how
 * many bytes they cover; its encoder reads the same keys through a FieldReader, checks them and
 * rebuilds the bytes. Both halves must agree on keys, offsets and defaults, because optional
 * fields that hold zero are left out on decoding and filled with zero again on encoding.
 */
#include "tools/config/config_chunk_codecs.h"

#include "config/config.h"
#include "graphics/graphics.h"
#include "text/cell_block.h"

namespace tools {

namespace {

using json::Value;

// Largest value one 16-bit word can hold. Checking against it first keeps the cast in
// readOptionalWord from losing bits.
constexpr int64_t WORD_MAX = 0xFFFF;

void addWord(Value& object, const char* key, const Bytes& data, size_t offset) {
    object.add(key, Value::makeNumber(getWord(data, offset)));
}

// Passed-through words appear only when they hold something.
void addOptionalWord(Value& object, const char* key, const Bytes& data, size_t offset) {
    if (getWord(data, offset) != 0) addWord(object, key, data, offset);
}

// Overwrites the word at offset in place, so the encoders size data before calling this. The cast
// to 16 bits keeps the value because no caller here passes a max above WORD_MAX.
bool readWord(FieldReader& fields, const char* key, Bytes& data, size_t offset, int64_t min = 0,
              int64_t max = WORD_MAX) {
    int64_t n = 0;
    if (!fields.number(key, min, max, n)) return false;
    setWord(data, offset, uint16_t(n));
    return true;
}

// An absent key writes 0, the very value addOptionalWord leaves out, so a dropped field comes back
// as the same word.
bool readOptionalWord(FieldReader& fields, const char* key, Bytes& data, size_t offset) {
    int64_t n = 0;
    if (!fields.optionalNumber(key, 0, WORD_MAX, n)) return false;
    setWord(data, offset, uint16_t(n));
    return true;
}

// Changes out only on success: the digits go into a local buffer first, and an absent optional
// field leaves the caller's default in place.
bool readExactHex(FieldReader& fields, const char* key, size_t bytes, bool optional, Bytes& out) {
    const Value* v = fields.member(key, false);
    if (v == nullptr && optional) return true;
    Bytes read;
    // A missing required key already fails inside hex(), so v is not null when its line number is
    // needed below.
    if (!fields.hex(key, read)) return false;
    if (read.size() != bytes)
        return fields.fail(*v, key,
                           "expected " + std::to_string(bytes) + " hex bytes, found " +
                               std::to_string(read.size()));
    out = read;
    return true;
}

// ---- TAG_INFO ----

long decodeInfo(const Bytes& data, Value& object) {
    // Longer data is accepted, but the result stays 22, which tells the caller that the bytes
    // after that have no field.
    if (data.size() < 22) return -1;
    addWord(object, "textColumns", data, 0);
    addWord(object, "lastTextRow", data, 2);
    // Bytes 4 to 17 are treated as one run of 14: a single nonzero byte is enough to print them
    // all.
    if (Bytes(data.begin() + 4, data.begin() + 18) != Bytes(14, 0))
        object.add("passed4", hexValue(data, 4, 18));
    addOptionalWord(object, "deviceEntrySize", data, 18);
    addOptionalWord(object, "passed20", data, 20);
    return 22;
}

bool encodeInfo(FieldReader& fields, Bytes& data) {
    data.assign(22, 0);
    // These zeros are what an absent "passed4" stands for, matching the run that decodeInfo leaves
    // out.
    Bytes passed(14, 0);
    if (!readWord(fields, "textColumns", data, 0, 1, 128)) return false;
    if (!readWord(fields, "lastTextRow", data, 2, 0, 126)) return false;
    if (!readExactHex(fields, "passed4", 14, true, passed)) return false;
    std::copy(passed.begin(), passed.end(), data.begin() + 4);
    return readOptionalWord(fields, "deviceEntrySize", data, 18) &&
           readOptionalWord(fields, "passed20", data, 20);
}

// ---- TAG_MODE_MAIN, TAG_MODE_ALT: mode fields, then the mode extra ----

long decodeMode(const Bytes& data, Value& object) {
    if (data.size() < 20) return -1;
    // Both bytes become two-digit hex strings, so 3 is written as "0x03". encodeMode can read them
    // with number(), which takes such strings as well as JSON numbers.
    object.add("biosMode", hexNumber(data[0], 2));
    object.add("modeFlags", hexNumber(data[1], 2));
    addOptionalWord(object, "passed2", data, 2);
    addOptionalWord(object, "passed4", data, 4);
    addOptionalWord(object, "passed6", data, 6);
    addWord(object, "lineCount", data, 8);
    addOptionalWord(object, "extraWord0", data, 10);
    addOptionalWord(object, "extraWord2", data, 12);
    addWord(object, "clearLength", data, 14);
    addOptionalWord(object, "extraWord6", data, 16);
    addOptionalWord(object, "extraWord8", data, 18);
    return 20;
}

// Starts from 20 zero bytes, sets the two leading bytes, then fills in the words from offset 2.
// The chain of && stops at the first bad field, so the reported error belongs to that field.
bool encodeMode(FieldReader& fields, Bytes& data) {
    data.assign(20, 0);
    int64_t biosMode = 0;
    int64_t modeFlags = 0;
    if (!fields.number("biosMode", 0, 255, biosMode)) return false;
    if (!fields.number("modeFlags", 0, 255, modeFlags)) return false;
    data[0] = uint8_t(biosMode);
    data[1] = uint8_t(modeFlags);
    return readOptionalWord(fields, "passed2", data, 2) &&
           readOptionalWord(fields, "passed4", data, 4) &&
           readOptionalWord(fields, "passed6", data, 6) && readWord(fields, "lineCount", data, 8) &&
           readOptionalWord(fields, "extraWord0", data, 10) &&
           readOptionalWord(fields, "extraWord2", data, 12) &&
           readWord(fields, "clearLength", data, 14) &&
           readOptionalWord(fields, "extraWord6", data, 16) &&
           readOptionalWord(fields, "extraWord8", data, 18);
}

// ---- TAG_FONT ----

constexpr size_t FONT_FILE_OFFSET = 14;
// Together with the offset this gives the 27-byte layout, 14 + 13. readFontFile keeps one byte of
// the field free for a terminating zero.
constexpr size_t FONT_FILE_BYTES = 13;

long decodeFont(const Bytes& data, Value& object) {
    if (data.size() < 27) return -1;
    std::string name;
    size_t i = FONT_FILE_OFFSET;
    for (; i < FONT_FILE_OFFSET + FONT_FILE_BYTES && data[i] != 0; ++i) name += char(data[i]);
    // i carries on from where the name stopped. The "fontFile" string has no place for bytes after
    // the first zero, so data such as "ab", 0, 5 is refused rather than losing the 5.
    for (; i < FONT_FILE_OFFSET + FONT_FILE_BYTES; ++i)
        if (data[i] != 0) return -1;  // no terminator, or bytes after it
    addOptionalWord(object, "passed0", data, 0);
    addWord(object, "glyphCount", data, 2);
    addOptionalWord(object, "passed4", data, 4);
    addWord(object, "glyphHeight", data, 6);
    // The value spans two words with the low one first: 0x3456 at offset 8 and 0x0012 at offset 10
    // give 0x00123456. The cast comes before the shift so that the high word moves within an
    // unsigned 32-bit value.
    const uint32_t glyphs = uint32_t(getWord(data, 8)) | uint32_t(getWord(data, 10)) << 16;
    if (glyphs != 0) object.add("glyphs", hexNumber(glyphs, 8));
    addOptionalWord(object, "passed12", data, 12);
    object.add("fontFile", Value::makeString(name));
    return 27;
}

bool readFontFile(FieldReader& fields, Bytes& data) {
    std::string name;
    if (!fields.string("fontFile", name)) return false;
    // At most 12 characters pass, so the last byte of the 13-byte field keeps the zero that
    // encodeFont put there.
    bool printable = !name.empty() && name.size() < FONT_FILE_BYTES;
    // Spaces are refused along with control characters. Bytes from 0x80 up fail one of the two
    // comparisons whether char is signed or unsigned.
    for (const char c : name) printable = printable && c > ' ' && c < 0x7F;
    if (!printable)
        return fields.fail(*fields.member("fontFile", true), "fontFile",
                           "expected a file name of 1-12 printable characters");
    std::copy(name.begin(), name.end(), data.begin() + FONT_FILE_OFFSET);
    return true;
}

bool encodeFont(FieldReader& fields, Bytes& data) {
    data.assign(27, 0);
    int64_t glyphs = 0;
    if (!readOptionalWord(fields, "passed0", data, 0) || !readWord(fields, "glyphCount", data, 2) ||
        !readOptionalWord(fields, "passed4", data, 4) ||
        !readWord(fields, "glyphHeight", data, 6) ||
        !fields.optionalNumber("glyphs", 0, 0xFFFFFFFFLL, glyphs) ||
        !readOptionalWord(fields, "passed12", data, 12) || !readFontFile(fields, data))
        return false;
    // Reverses decodeFont: the first cast keeps the low 16 bits, and the shift brings the high 16
    // bits down for the second word.
    setWord(data, 8, uint16_t(glyphs));
    setWord(data, 10, uint16_t(glyphs >> 16));
    // The driver opens exactly these fonts; anything else it refuses with status 1.
    const uint16_t height = getWord(data, 6);
    // readWord let through any value from 0 to 65535, so the tighter limit is applied here. The
    // field is known to exist by now, which is why the pointer from member can be used directly.
    if (height < 1 || height > MAX_PAINTED_GLYPH_HEIGHT)
        return fields.fail(*fields.member("glyphHeight", true), "glyphHeight",
                           "expected a number 1-" + std::to_string(MAX_PAINTED_GLYPH_HEIGHT) +
                               ", the glyph heights the driver opens");
    // The factor is widened first because two uint16_t values would otherwise multiply as int and
    // could overflow. In 32 unsigned bits even 65535 x 65535 fits. The error is placed on the
    // object, as two fields share the blame.
    if (uint32_t(getWord(data, 2)) * height > MAX_GLYPH_BYTES)
        return fields.failHere("glyphCount x glyphHeight is more than the " +
                               std::to_string(MAX_GLYPH_BYTES) +
                               " glyph bytes the driver's cell block can hold");
    return true;
}

// ---- Colours and palette ----

long decodeForeground(const Bytes& data, Value& object) {
    if (data.size() < 32) return -1;
    Value groups = Value::makeArray();
    // Colour i of group g is byte g * 8 + i, so colour 3 of group 2 is byte 19.
    for (size_t g = 0; g < 4; ++g) {
        Value row = Value::makeArray();
        for (size_t i = 0; i < 8; ++i) row.items.push_back(Value::makeNumber(data[g * 8 + i]));
        groups.items.push_back(row);
    }
    object.add("colors", groups);
    return 32;
}

bool encodeForeground(FieldReader& fields, Bytes& data) {
    const Value* groups = fields.member("colors", true);
    if (groups == nullptr) return false;
    const std::string expected = "expected 4 groups of 8 colour numbers 0-15";
    if (groups->kind != json::Kind::ARRAY || groups->items.size() != 4)
        return fields.fail(*groups, "colors", expected);
    // The colours are appended one by one, so earlier content has to go first or the chunk would
    // grow past 32 bytes.
    data.clear();
    // The nested arrays are walked by hand because numberList reads only a flat list. Each failure
    // passes the group or number at fault, so the error shows its line and not that of the whole
    // field.
    for (const Value& row : groups->items) {
        if (row.kind != json::Kind::ARRAY || row.items.size() != 8)
            return fields.fail(row, "colors", expected);
        for (const Value& item : row.items) {
            int64_t n = 0;
            if (!numberOf(item, n) || n < 0 || n > 15) return fields.fail(item, "colors", expected);
            data.push_back(uint8_t(n));
        }
    }
    return true;
}

long decodeBackground(const Bytes& data, Value& object) {
    if (data.size() < 4) return -1;
    Value colors = Value::makeArray();
    for (size_t i = 0; i < 4; ++i) colors.items.push_back(Value::makeNumber(data[i]));
    object.add("colors", colors);
    return 4;
}

bool encodeBackground(FieldReader& fields, Bytes& data) {
    std::vector<int64_t> colors;
    if (!fields.numberList("colors", 4, 0, 15, colors)) return false;
    // Narrowing each number to a byte loses nothing, as numberList has already limited them to
    // 0-15.
    data.assign(colors.begin(), colors.end());
    return true;
}

long decodePalette(const Bytes& data, Value& object) {
    if (data.size() < 32) return -1;
    Value values = Value::makeArray();
    // Entry i is the word at byte 2 * i, so the 16 entries cover bytes 0 to 31.
    for (size_t i = 0; i < 16; ++i) values.items.push_back(Value::makeNumber(getWord(data, 2 * i)));
    object.add("values", values);
    return 32;
}

bool encodePalette(FieldReader& fields, Bytes& data) {
    std::vector<int64_t> values;
    if (!fields.numberList("values", 16, 0, WORD_MAX, values)) return false;
    data.clear();
    for (int64_t v : values) putWord(data, uint16_t(v));
    return true;
}

// ---- TAG_DEVICE: the object template ----

long decodeDevice(const Bytes& data, Value& object) {
    if (data.size() < DEVICE_OBJECT_BYTES) return -1;
    object.add("template", hexValue(data, 0, DEVICE_OBJECT_BYTES));
    return DEVICE_OBJECT_BYTES;
}

// The field is required and its length must match exactly; on failure data stays as it was.
bool encodeDevice(FieldReader& fields, Bytes& data) {
    return readExactHex(fields, "template", DEVICE_OBJECT_BYTES, false, data);
}

// ---- Aux chunks: bytes the driver passes on without reading their meaning ----

long decodeAux(const Bytes& data, Value& object) {
    // No length is checked here: empty data becomes an empty string, which encodeAux reads back as
    // no bytes.
    object.add("bytes", hexValue(data, 0, data.size()));
    return long(data.size());
}

bool encodeAux(FieldReader& fields, Bytes& data) { return fields.hex("bytes", data); }

// ---- TAG_DEVICE_BYTES, TAG_DEVICE_ENTRIES: a count word, then the table ----

long decodeDeviceBytes(const Bytes& data, Value& object) {
    // The size test must come first, since the second condition reads the count word. The sum is
    // computed as unsigned int and reaches at most 65537, so it cannot wrap.
    if (data.size() < 2 || data.size() < 2u + getWord(data, 0)) return -1;
    const size_t end = 2u + getWord(data, 0);
    object.add("bytes", hexValue(data, 2, end));
    return long(end);
}

bool encodeDeviceBytes(FieldReader& fields, Bytes& data) {
    Bytes table;
    if (!fields.hex("bytes", table)) return false;
    // The count word in front of the table could not describe a longer one.
    if (table.size() > WORD_MAX) return fields.failHere("more than 65535 device bytes");
    data = chunk::deviceBytes(table);
    return true;
}

long decodeDeviceEntries(const Bytes& data, Value& object) {
    if (data.size() < 2) return -1;
    const size_t count = getWord(data, 0);
    // count is a size_t, so the product is not cut to 16 bits. With entries of 15 bytes, a count
    // of 2 needs 32 bytes, and entry 1 covers bytes 17 to 31.
    if (data.size() < 2 + count * DEVICE_ENTRY_BYTES) return -1;
    Value entries = Value::makeArray();
    for (size_t e = 0; e < count; ++e)
        entries.items.push_back(Value::makeString(
            hexText(data, 2 + e * DEVICE_ENTRY_BYTES, 2 + (e + 1) * DEVICE_ENTRY_BYTES)));
    object.add("entries", entries);
    return long(2 + count * DEVICE_ENTRY_BYTES);
}

bool encodeDeviceEntries(FieldReader& fields, Bytes& data) {
    const Value* entries = fields.member("entries", true);
    if (entries == nullptr) return false;
    const std::string expected = "expected an array of entries of 15 hex bytes each";
    if (entries->kind != json::Kind::ARRAY) return fields.fail(*entries, "entries", expected);
    data.clear();
    putWord(data, uint16_t(entries->items.size()));
    for (const Value& entry : entries->items) {
        // parseHex appends to its output, so each entry needs an empty buffer; with a shared one
        // the length test would count earlier entries too.
        Bytes bytes;
        if (entry.kind != json::Kind::STRING || !parseHex(entry.text, bytes) ||
            bytes.size() != DEVICE_ENTRY_BYTES)
            return fields.fail(entry, "entries", expected);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    return true;
}

// Tags and names both serve as lookup keys and must stay unique, because the lookups return the
// first match. The two mode tags share one pair of functions, and so do the two aux tags. Callers
// receive pointers into this array, which stay valid for the whole run.
constexpr ChunkCodec CODECS[] = {
    {TAG_INFO, "info", decodeInfo, encodeInfo},
    {TAG_MODE_MAIN, "modeMain", decodeMode, encodeMode},
    {TAG_MODE_ALT, "modeAlt", decodeMode, encodeMode},
    {TAG_FONT, "font", decodeFont, encodeFont},
    {TAG_FG_COLORS, "foreground", decodeForeground, encodeForeground},
    {TAG_BG_COLORS, "background", decodeBackground, encodeBackground},
    {TAG_PALETTE, "palette", decodePalette, encodePalette},
    {TAG_DEVICE, "device", decodeDevice, encodeDevice},
    {TAG_PATTERNS, "patterns", decodePatterns, encodePatterns},
    {TAG_DEVICE_BYTES, "deviceBytes", decodeDeviceBytes, encodeDeviceBytes},
    {TAG_DEVICE_ENTRIES, "deviceEntries", decodeDeviceEntries, encodeDeviceEntries},
    {TAG_AUX_PAIRS, "auxPairs", decodeAux, encodeAux},
    {TAG_AUX_TABLE, "auxTable", decodeAux, encodeAux},
};

}  // namespace

// Returns null for a tag without a codec, so the result has to be tested before use.
const ChunkCodec* codecForTag(uint16_t tag) {
    for (const ChunkCodec& codec : CODECS)
        if (codec.tag == tag) return &codec;
    return nullptr;
}

// Matches the whole name, including case, and returns null when there is none.
const ChunkCodec* codecForName(const std::string& name) {
    for (const ChunkCodec& codec : CODECS)
        if (name == codec.name) return &codec;
    return nullptr;
}

}  // namespace tools
