// TAG_PATTERNS in JSON: each pattern its height, width and rows drawn in '#' (set) and '.'.
#include "config/config.h"
#include "graphics/graphics.h"
#include "tools/config/config_chunk_codecs.h"

namespace tools {

namespace {

using json::Value;

// Rows are padded to whole bytes: a width of 12 takes (12 + 7) / 8 = 2 bytes, 8 takes 1 and 0
// takes none.
size_t rowBytes(size_t width) { return (width + 7) / 8; }

// The rows of one bitmap, or false when a padding bit past the width is set (such a row
// has no drawing).
bool drawRows(const Bytes& data, size_t at, size_t height, size_t width, Value& rows) {
    rows = Value::makeArray();
    for (size_t r = 0; r < height; ++r) {
        std::string row;
        // Nothing here checks the length of data; decodePatterns has made sure that all height *
        // rowBytes(width) bytes are there.
        const size_t base = at + r * rowBytes(width);
        for (size_t bit = 0; bit < rowBytes(width) * 8; ++bit) {
            // Bit 7 of a byte is its leftmost pixel, so pixel 9 is byte 1 shifted right by 7 - 1 =
            // 6.
            const bool set = (data[base + bit / 8] >> (7 - bit % 8) & 1) != 0;
            if (bit >= width && set) return false;
            if (bit < width) row += set ? '#' : '.';
        }
        rows.items.push_back(Value::makeString(row));
    }
    return true;
}

// The reverse of drawRows: appends the packed rows to bits. The array must have exactly height
// rows, so a height of 0 needs an empty array and not a missing one.
bool readRows(FieldReader& fields, size_t height, size_t width, Bytes& bits) {
    const Value* rows = fields.member("rows", true);
    if (rows == nullptr) return false;
    const std::string expected = "expected " + std::to_string(height) + " rows of " +
                                 std::to_string(width) + " characters '#' or '.'";
    if (rows->kind != json::Kind::ARRAY || rows->items.size() != height)
        return fields.fail(*rows, "rows", expected);
    for (const Value& row : rows->items) {
        if (row.kind != json::Kind::STRING || row.text.size() != width)
            return fields.fail(row, "rows", expected);
        // Starting from zeros and setting only pixels below width leaves the padding bits clear,
        // as drawRows demands.
        Bytes line(rowBytes(width), 0);
        for (size_t x = 0; x < width; ++x) {
            if (row.text[x] != '#' && row.text[x] != '.') return fields.fail(row, "rows", expected);
            // Pixel 9 sets 0x80 >> 1 = 0x40 in byte 1.
            if (row.text[x] == '#') line[x / 8] = uint8_t(line[x / 8] | 0x80 >> (x % 8));
        }
        bits.insert(bits.end(), line.begin(), line.end());
    }
    return true;
}

// The sizes are read before the rows because readRows measures the drawing against them.
bool readPattern(FieldReader& fields, chunk::Pattern& pattern) {
    int64_t height = 0;
    int64_t width = 0;
    if (!fields.number("height", 0, 0xFFFF, height) || !fields.number("width", 0, 0xFFFF, width))
        return false;
    pattern.height = uint16_t(height);
    pattern.width = uint16_t(width);
    return readRows(fields, size_t(height), size_t(width), pattern.bits) &&
           fields.finish("a pattern");
}

}  // namespace

// The head holds the count, the total of bitmap bytes and a height and width pair for each of
// MAX_PATTERNS slots; the bitmaps follow back to back. The result is the offset where they end, so
// later bytes can become extra, or -1 when the typed form cannot hold the body.
long decodePatterns(const Bytes& data, Value& object) {
    if (data.size() < PATTERN_HEAD_BYTES) return -1;
    const size_t count = getWord(data, 0);
    if (count > MAX_PATTERNS) return -1;
    // The typed form has no place for values in unused slots, so one that is not zero makes the
    // body fall back to hex.
    for (size_t i = count; i < MAX_PATTERNS; ++i)
        if (getWord(data, 4 + 4 * i) != 0 || getWord(data, 6 + 4 * i) != 0) return -1;
    Value patterns = Value::makeArray();
    size_t at = PATTERN_HEAD_BYTES;
    for (size_t i = 0; i < count; ++i) {
        const size_t height = getWord(data, 4 + 4 * i);
        const size_t width = getWord(data, 6 + 4 * i);
        // Must come before drawRows, which reads this many bytes unchecked.
        if (at + height * rowBytes(width) > data.size()) return -1;
        Value pattern = Value::makeObject();
        pattern.add("height", Value::makeNumber(long(height)));
        pattern.add("width", Value::makeNumber(long(width)));
        if (!drawRows(data, at, height, width, pattern.add("rows", Value{}))) return -1;
        patterns.items.push_back(pattern);
        // An 8 x 8 pattern moves this by 8 bytes, and one of 4 lines and width 12 by 4 * 2 = 8, so
        // the total word for the two must be 16.
        at += height * rowBytes(width);
    }
    if (at - PATTERN_HEAD_BYTES != getWord(data, 2)) return -1;  // total is not the sum
    object.add("patterns", patterns);
    return long(at);
}

bool encodePatterns(FieldReader& fields, Bytes& data) {
    const Value* list = fields.member("patterns", true);
    if (list == nullptr) return false;
    if (list->kind != json::Kind::ARRAY || list->items.size() > MAX_PATTERNS)
        return fields.fail(*list, "patterns", "expected an array of at most 12 patterns");
    std::vector<chunk::Pattern> patterns;
    size_t total = 0;
    for (const Value& item : list->items) {
        if (item.kind != json::Kind::OBJECT)
            return fields.fail(item, "patterns", "expected a pattern object");
        // Each pattern gets a reader and an error text of its own, and failWith hands the message
        // to the chunk's reader.
        std::string error;
        FieldReader patternFields(fields.file(), item, error);
        chunk::Pattern pattern;
        if (!readPattern(patternFields, pattern)) return fields.failWith(error);
        total += pattern.bits.size();
        patterns.push_back(std::move(pattern));
    }
    // The total is a 16-bit word in the head, so a larger sum could not be stored.
    if (total > 0xFFFF) return fields.fail(*list, "patterns", "more than 65535 bitmap bytes");
    data = chunk::patterns(patterns);
    return true;
}

}  // namespace tools
