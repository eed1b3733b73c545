/*
 * Translates drawing items written as text into the bytes of a display list, and tells how many
 * argument words an opcode takes. Both rest on one table whose row number is the opcode. The text
 * is cut at ';' and line ends, and each trimmed piece is parsed into a fresh Item, checked against
 * the size limits and only then appended. The count word in front is written last, so the bytes
 * form a finished list only after a true result.
 */
#include "formats/display_list.h"

#include "formats/numbers.h"
#include "formats/text_builder.h"

namespace formats {

namespace {

struct OpcodeRow {
    const char* name;
    uint16_t words;
};

// Indexed by opcode, so the rows must keep the order of the DL_ constants. Both pattern rows share
// a name and differ by word count: six numbers give DL_PATTERN, eight give DL_PATTERN_AT.
constexpr OpcodeRow OPCODES[DL_OPCODE_COUNT] = {
    {"nop", 0}, {"span", 4}, {"rect", 5}, {"line", 5}, {"vline", 4}, {"pattern", 6}, {"pattern", 8},
};

// The carriage return counts as space, so lines ending in CR LF lose the CR when an item is
// trimmed.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// a is counted, b ends in a zero. The last test refuses a mere beginning: 'rec' matches three
// letters of "rect", but b[3] is still 't'.
bool sameText(const char* a, size_t length, const char* b) {
    for (size_t i = 0; i < length; ++i)
        if (b[i] == 0 || a[i] != b[i]) return false;
    return b[length] == 0;
}

// Item texts and numbers are cut to this in messages, which have room for little more.
uint16_t cutLength(size_t length) { return length > 0x7FFF ? uint16_t(0x7FFF) : uint16_t(length); }

// Asked once no table row fits: a known name then means a wrong count of numbers, and nullptr an
// unknown name.
const char* itemUsage(const char* name, size_t length) {
    if (sameText(name, length, "pattern"))
        return "expected 'pattern index x y width height colour [row column]'";
    if (sameText(name, length, "nop")) return "expected 'nop' without numbers";
    if (sameText(name, length, "span")) return "expected 'span x y width colour'";
    if (sameText(name, length, "rect")) return "expected 'rect x y width height colour'";
    if (sameText(name, length, "line")) return "expected 'line x1 y1 x2 y2 colour'";
    if (sameText(name, length, "vline")) return "expected 'vline x y length colour'";
    return nullptr;
}

struct Item {
    uint8_t opcode = DL_NOP;
    uint16_t words[DL_MAX_ITEM_WORDS] = {};
    uint16_t wordCount = 0;
};

// One trimmed item into its opcode and words.
bool parseItem(const char* item, size_t length, Item& parsed, TextBuilder& what) {
    size_t i = 0;
    while (i < length && !isSpace(item[i])) ++i;
    const size_t nameLength = i;
    // A ninth number is not stored and wordCount stays at 8, so without this flag a pattern with
    // nine numbers would pass as the eight-word form.
    bool tooMany = false;
    while (i < length) {
        while (i < length && isSpace(item[i])) ++i;
        if (i >= length) break;
        const size_t start = i;
        while (i < length && !isSpace(item[i])) ++i;
        int32_t word = 0;
        // The length is tested before the cast, which would cut 65537 characters to 1. Signed and
        // unsigned words share the range, so -1 and 65535 are both stored as 0xFFFF.
        if (i - start > 0xFFFF ||
            !parseNumber(item + start, uint16_t(i - start), -32768, 0xFFFF, word)) {
            what.text("expected a number (decimal, 0x hexadecimal or negative), found '")
                .shown(item + start, cutLength(i - start))
                .character('\'');
            return false;
        }
        if (parsed.wordCount < DL_MAX_ITEM_WORDS)
            parsed.words[parsed.wordCount++] = uint16_t(word);
        else
            tooMany = true;
    }
    for (uint8_t opcode = 0; opcode < DL_OPCODE_COUNT && !tooMany; ++opcode) {
        if (sameText(item, nameLength, OPCODES[opcode].name) &&
            parsed.wordCount == OPCODES[opcode].words) {
            parsed.opcode = opcode;
            return true;
        }
    }
    const char* usage = itemUsage(item, nameLength);
    if (usage != nullptr)
        what.text(usage);
    else
        what.text("expected an item (span, rect, line, vline, pattern or nop), found '")
            .shown(item, cutLength(nameLength))
            .character('\'');
    return false;
}

}  // namespace

// A walker steps over an item by 1 + 2 * words bytes, 11 for DL_RECT.
int displayItemWords(uint8_t opcode) {
    return opcode < DL_OPCODE_COUNT ? OPCODES[opcode].words : -1;
}

bool parseDisplayListText(const char* text, size_t length, uint8_t* bytes, size_t capacity,
                          size_t& used, char* error, uint16_t errorCapacity) {
    TextBuilder out(error, errorCapacity);
    // Leaves room for the count word, which is not known before the last item.
    used = 2;
    if (capacity < 2) {
        out.text("expected a shorter display list");
        return false;
    }
    // Counts only pieces with text in them, so in ";;rect" the bad item is reported as item 1.
    uint32_t number = 0;
    for (size_t i = 0; i <= length;) {
        // Items end at ';' and at line ends alike.
        size_t end = i;
        while (end < length && text[end] != ';' && text[end] != '\n') ++end;
        size_t first = i, last = end;
        while (first < last && isSpace(text[first])) ++first;
        while (last > first && isSpace(text[last - 1])) --last;
        if (last > first) {
            ++number;
            char whatText[160];
            TextBuilder what(whatText, sizeof whatText);
            Item item;
            bool good = parseItem(text + first, last - first, item, what);
            // The size of all items including this one, without the count word: 11 for a first
            // rect. Hence the 2 added when it is compared with capacity.
            const size_t itemBytes = used - 2 + 1 + 2 * size_t(item.wordCount);
            if (good && itemBytes > DL_MAX_ITEM_BYTES) {
                // The count word would wrap, and a renderer would draw a part of the list.
                what.text("the items would take ")
                    .unsignedDecimal(uint32_t(itemBytes))
                    .text(" bytes, more than the ")
                    .unsignedDecimal(uint32_t(DL_MAX_ITEM_BYTES))
                    .text(" a list's count word holds");
                good = false;
            } else if (good && 2 + itemBytes > capacity) {
                what.text("expected a shorter display list");
                good = false;
            }
            if (!good) {
                out.text("item ")
                    .unsignedDecimal(number)
                    .text(" ('")
                    .shown(text + first, cutLength(last - first))
                    .text("'): ")
                    .text(what.str());
                return false;
            }
            bytes[used++] = item.opcode;
            for (uint16_t w = 0; w < item.wordCount; ++w) {
                // Low byte first: 300 is stored as 44, 1.
                bytes[used++] = uint8_t(item.words[w]);
                bytes[used++] = uint8_t(item.words[w] >> 8);
            }
        }
        if (end >= length) break;
        i = end + 1;
    }
    const size_t items = used - 2;
    // Text without items still gives a valid list, a zero count word with used at 2.
    bytes[0] = uint8_t(items);
    bytes[1] = uint8_t(items >> 8);
    return true;
}

}  // namespace formats
