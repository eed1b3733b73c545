/*
 * Reads one line of a replay script into a ReplayOperation, or writes a message saying what was
 * expected. A LineParser made for that line splits it into words that point into the caller's
 * text, chooses the operation by the first word and checks the word count before it reads an
 * operand. The operand helpers write their own message and return false, which is passed straight
 * up. The kind may already be set when an operand fails, so the operation counts only after a true
 * result on a line that is not blank.
 */
#include "formats/replay_line.h"

#include "formats/numbers.h"
#include "formats/text_builder.h"

namespace formats {

namespace {

// The longest form, 'bios palette REGISTER VALUE', has four words.
constexpr uint16_t MAX_WORDS = 5;

// A piece of the line without an ending zero; use it with its length and only while the line
// exists.
struct Word {
    const char* at;
    uint16_t length;
};

// Case counts, and the whole word must match: 'out' fails against "outb" because text[3] is still
// 'b'.
bool same(const Word& word, const char* text) {
    uint16_t i = 0;
    for (; i < word.length; ++i)
        if (text[i] != word.at[i]) return false;
    return text[i] == 0;
}

// Eight digits at most, so even FFFFFFFF fits in 32 bits without wrapping. A refusal at a later
// digit leaves value changed.
bool parseDigits(const char* digits, uint16_t length, uint32_t base, uint32_t& value) {
    if (length == 0 || length > 8) return false;
    value = 0;
    for (uint16_t i = 0; i < length; ++i) {
        const char c = digits[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return false;
        value = value * base + digit;
    }
    return true;
}

// A bare "0x" is not taken as a prefix; its 'x' is then refused as a digit.
bool hasHexPrefix(const char* text, uint16_t length) {
    return length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// The minimum of 0 refuses negative operands such as -1. The limit must fit an int32_t.
bool parseNumber(const Word& word, uint32_t limit, uint32_t& value) {
    int32_t parsed = 0;
    if (!formats::parseNumber(word.at, word.length, 0, int32_t(limit), parsed)) return false;
    value = uint32_t(parsed);
    return true;
}

// Hexadecimal with or without the prefix, unlike the other operands: "10" is 16 here. The four
// digits are counted after the prefix, so 0xA000 is accepted.
bool parseHexWord(const char* text, uint16_t length, uint32_t& value) {
    if (hasHexPrefix(text, length)) {
        text += 2;
        length = uint16_t(length - 2);
    }
    return length <= 4 && parseDigits(text, length, 16, value);
}

// The split is at the first colon; a second one lands in the offset and is refused there as a
// digit.
bool parseFarAddress(const Word& word, uint32_t& linear) {
    uint16_t colon = 0;
    while (colon < word.length && word.at[colon] != ':') ++colon;
    uint32_t segment = 0;
    uint32_t offset = 0;
    if (colon == word.length || !parseHexWord(word.at, colon, segment) ||
        !parseHexWord(word.at + colon + 1, uint16_t(word.length - colon - 1), offset))
        return false;
    // Wraps at 1 MB as 20 address lines do: A000:0010 gives 0xA0010, and FFFF:0010 gives 0x100000,
    // which becomes 0.
    linear = (segment * 16 + offset) & 0xFFFFF;
    return true;
}

// Serves a single line, since the message only grows and the words point into that line.
class LineParser {
   public:
    LineParser(char* error, uint16_t capacity) : out_(error, capacity) {}

    // False with the reason; true with count 0 for a blank line.
    bool parse(const char* line, uint16_t length, ReplayOperation& operation, uint16_t& count) {
        count = 0;
        for (uint16_t i = 0; i < length && line[i] != '#';) {
            while (i < length && line[i] != '#' && isBlank(line[i])) ++i;
            if (i >= length || line[i] == '#') break;
            const uint16_t start = i;
            while (i < length && line[i] != '#' && !isBlank(line[i])) ++i;
            // Words past the most any operation has are counted, not kept.
            if (count < MAX_WORDS) words_[count] = Word{line + start, uint16_t(i - start)};
            ++count;
        }
        // Holds for empty lines and for lines with only a comment; the operation is left as it
        // was.
        if (count == 0) return true;
        // Starts from the defaults, so no field of an earlier line's operation remains.
        operation = ReplayOperation{};
        const Word& verb = words_[0];
        if (same(verb, "outb") || same(verb, "outw")) {
            const bool word = same(verb, "outw");
            // The count comes first because the Word of an operand that was not given has a null
            // pointer.
            if (!counted(count, 3, word ? "outw PORT VALUE" : "outb PORT VALUE")) return false;
            operation.kind = word ? ReplayKind::OUT_WORD : ReplayKind::OUT_BYTE;
            // The && stops at the first bad operand, so only one message is written.
            return number(words_[1], 0xFFFF, "a port", operation.address) &&
                   number(words_[2], word ? 0xFFFF : 0xFF, word ? "a word" : "a byte",
                          operation.value);
        }
        if (same(verb, "inb")) {
            operation.kind = ReplayKind::IN_BYTE;
            return counted(count, 2, "inb PORT") &&
                   number(words_[1], 0xFFFF, "a port", operation.address);
        }
        if (same(verb, "rb") || same(verb, "wb")) {
            const bool write = same(verb, "wb");
            if (!counted(count, write ? 3 : 2, write ? "wb SEG:OFF VALUE" : "rb SEG:OFF"))
                return false;
            operation.kind = write ? ReplayKind::WRITE_BYTE : ReplayKind::READ_BYTE;
            if (!parseFarAddress(words_[1], operation.address)) {
                out_.text("expected an address SEG:OFF in hex, got '")
                    .shown(words_[1].at, words_[1].length)
                    .character('\'');
                return false;
            }
            // Keeps the address as it was spelled, beside the linear one. The pointer leads into
            // the caller's line and needs the length, as no zero ends the word.
            operation.text = words_[1].at;
            operation.textLength = words_[1].length;
            return !write || number(words_[2], 0xFF, "a byte", operation.value);
        }
        if (same(verb, "bios")) return parseBios(count, operation);
        out_.text("expected an operation (outb, outw, inb, rb, wb, bios), got '")
            .shown(verb.at, verb.length)
            .character('\'');
        return false;
    }

   private:
    // A newline is not among these and would become part of a word, so the line has to come
    // without it.
    static bool isBlank(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    }

    bool expect(const char* what) {
        out_.text("expected ").text(what);
        return false;
    }

    bool counted(uint16_t count, uint16_t wanted, const char* form) {
        if (count == wanted) return true;
        out_.text("expected '").text(form).character('\'');
        return false;
    }

    bool number(const Word& word, uint32_t limit, const char* what, uint32_t& value) {
        if (parseNumber(word, limit, value)) return true;
        out_.text("expected ").text(what).text(" (0-0x");
        // Finds the hex digits the limit needs: 0xFF >> 4 is not 0 but 0xFF >> 8 is, giving 2. The
        // bound of 8 keeps the shift at 28 or less.
        uint16_t digits = 1;
        while (digits < 8 && (limit >> (4 * digits)) != 0) ++digits;
        // Written to a buffer of its own so that the letters can be lowered before they join the
        // message, as in "expected a byte (0-0xff)".
        TextBuilder lower(hexDigits_, sizeof hexDigits_);
        lower.hex(limit, digits);
        // The builder keeps its length inside the array; the bound says so again for GCC 12,
        // which at -O3 cannot see it and warns of a write past the end.
        for (uint16_t i = 0; i < lower.length() && i + 1u < sizeof hexDigits_; ++i)
            if (hexDigits_[i] >= 'A') hexDigits_[i] = char(hexDigits_[i] - 'A' + 'a');
        out_.text(hexDigits_).text("), got '").shown(word.at, word.length).character('\'');
        return false;
    }

    bool parseBios(uint16_t count, ReplayOperation& operation) {
        // After a lone 'bios' an empty word stands in; it matches no call and ends in the message
        // below.
        const Word call = count > 1 ? words_[1] : Word{"", 0};
        if (same(call, "setmode")) {
            operation.kind = ReplayKind::SET_MODE;
            return counted(count, 3, "bios setmode MODE") &&
                   number(words_[2], 0xFF, "a mode", operation.value);
        }
        if (same(call, "getmode")) {
            operation.kind = ReplayKind::GET_MODE;
            return counted(count, 2, "bios getmode");
        }
        if (same(call, "palette")) {
            // The address field carries the register number here: 0x14 is accepted, 0x15 refused.
            operation.kind = ReplayKind::PALETTE;
            return counted(count, 4, "bios palette REGISTER VALUE") &&
                   number(words_[2], 0x14, "a palette register", operation.address) &&
                   number(words_[3], 0xFF, "a byte", operation.value);
        }
        out_.text("expected 'setmode', 'getmode' or 'palette' after 'bios', got '")
            .shown(call.at, call.length)
            .character('\'');
        return false;
    }

    TextBuilder out_;
    Word words_[MAX_WORDS] = {};
    char hexDigits_[12] = {};
};

}  // namespace

bool readReplayLine(const char* line, uint16_t length, ReplayOperation& operation, bool& blank,
                    char* error, uint16_t errorCapacity) {
    LineParser parser(error, errorCapacity);
    uint16_t count = 0;
    const bool good = parser.parse(line, length, operation, count);
    // False after an error too, so the result has to be looked at before blank.
    blank = good && count == 0;
    return good;
}

}  // namespace formats
