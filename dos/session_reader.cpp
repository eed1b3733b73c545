/*
 * Turns one line of session text into a table entry and its arguments, or into an error text. The
 * line is split into tokens, the first is looked up as an entry name, and the letters of that
 * entry's params string decide how the following tokens are converted. An entry whose params begin
 * with 'd' instead has the raw rest of its line read as a display list. Decoded strings and the
 * display list share the caller's call.bytes, and string arguments refer to it by offset, so they
 * hold good until the next line is read into the same storage.
 */
#include "dos/session_reader.h"

namespace dos {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Gives -1 for a character that is no hex digit. The decimal and octal readers use it too and
// compare the result with their base, so 'a' gives 10 and is refused in base 10.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint16_t stringLength(const char* s) {
    uint16_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// Compares a counted text with a NUL-terminated one. The test of b[i] stops the loop before it
// reads past a shorter b, and the last line refuses a mere prefix: "rec" does not match "rect".
bool sameText(const char* a, uint16_t length, const char* b) {
    for (uint16_t i = 0; i < length; ++i)
        if (b[i] == 0 || a[i] != b[i]) return false;
    return b[length] == 0;
}

// A token of a line: where its text is, or for a quoted token where its decoded bytes are.
struct Token {
    uint16_t at = 0;
    uint16_t length = 0;
    bool quoted = false;
};

constexpr uint16_t MAX_TOKENS = 16;

struct Tokens {
    Token list[MAX_TOKENS];
    uint16_t count = 0;  // may exceed MAX_TOKENS: only the first ones are kept
    uint16_t restAt = 0;
    uint16_t restLength = 0;  // the text from the second token to the first '#' after it
};

// Splits a line into tokens as the command line's session reader does: a '#' outside quotes
// ends it; a quoted token's escapes are decoded into call.bytes.
bool tokenize(const char* line, uint16_t n, ReaderCall& call, uint16_t& bytesUsed, Tokens& tokens,
              TextBuilder& error) {
    uint16_t i = 0;
    while (i < n) {
        while (i < n && isSpace(line[i])) ++i;
        if (i >= n || line[i] == '#') break;
        // One token is already counted, so i stands at the start of the second. The raw text is
        // noted before that token is decoded, because a display list is parsed from the line
        // itself. This scan ignores quotes, unlike the token loop.
        if (tokens.count == 1) {
            uint16_t end = i;
            while (end < n && line[end] != '#') ++end;
            tokens.restAt = i;
            tokens.restLength = uint16_t(end - i);
        }
        Token token;
        if (line[i] == '"') {
            token.quoted = true;
            token.at = bytesUsed;
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                uint8_t byte = uint8_t(c);
                if (c == '\\') {
                    // A backslash as the line's last character has nothing to escape. Leaving the
                    // loop with closed still false reports it as a missing closing quote.
                    if (i >= n) break;
                    const char e = line[i++];
                    if (e == '\\' || e == '"') {
                        byte = uint8_t(e);
                    } else if (e == 'x' && i + 1 < n && hexDigit(line[i]) >= 0 &&
                               hexDigit(line[i + 1]) >= 0) {
                        // Both digits are known to be within the line and valid here: \x41 gives 4
                        // * 16 + 1 = 65. A single digit, as in \x4, is refused as a bad escape.
                        byte = uint8_t(hexDigit(line[i]) * 16 + hexDigit(line[i + 1]));
                        i = uint16_t(i + 2);
                    } else {
                        error.text("expected an escape \\xHH, \\\\ or \\\" in the string");
                        return false;
                    }
                }
                if (bytesUsed < call.bytesCapacity) call.bytes[bytesUsed++] = byte;
                ++token.length;
            }
            if (!closed) {
                error.text("expected a closing '\"'");
                return false;
            }
        } else {
            token.at = i;
            while (i < n && !isSpace(line[i]) && line[i] != '#') ++i;
            token.length = uint16_t(i - token.at);
        }
        // Tokens past the array are counted but not kept, so the count still shows parseArgs that
        // the line has too many arguments.
        if (tokens.count < MAX_TOKENS) tokens.list[tokens.count] = token;
        ++tokens.count;
    }
    return true;
}

// A number as session arguments write it: an optional '-', decimal or 0x hex digits.
bool parseNumber(const char* text, uint16_t length, int32_t& value) {
    if (length == 0) return false;
    uint16_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    int32_t base = 10;
    // The prefix counts only when something follows it. A bare "0x" stays decimal and fails at the
    // 'x', while "-0x10" has i = 1 here and gives -16.
    if (length > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i = uint16_t(i + 2);
    }
    if (i >= length) return false;
    int32_t v = 0;
    for (; i < length; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0 || d >= base) return false;
        v = v * base + d;
        // Stopping here keeps the sum in 32 bits however long the text is: the largest v carried
        // on is 0x1FFFF, and 0x1FFFF * 16 + 15 is 2097151. The exact word range is left to
        // parseWordArg.
        if (v > 0x1FFFF) return false;
    }
    value = negative ? -v : v;
    return true;
}

// Reads SEG:OFF, each side one to four hex digits without a 0x prefix. "A000:10" becomes
// 0xA0000010, the segment in the upper 16 bits. A second colon fails as a character that is no hex
// digit.
bool parsePointer(const char* text, uint16_t length, uint32_t& value) {
    uint16_t colon = 0;
    while (colon < length && text[colon] != ':') ++colon;
    if (colon == length || colon == 0 || colon + 1 >= length) return false;
    if (colon > 4 || length - colon - 1 > 4) return false;
    uint32_t parts[2] = {0, 0};
    for (uint16_t i = 0; i < length; ++i) {
        if (i == colon) continue;
        const int d = hexDigit(text[i]);
        if (d < 0) return false;
        uint32_t& part = parts[i < colon ? 0 : 1];
        part = part * 16 + uint32_t(d);
    }
    value = parts[0] << 16 | parts[1];
    return true;
}

// Token offsets count from two different places: the line for a bare token, call.bytes for a
// quoted one. tokenText picks the right base, so token.at should not be added to the line without
// checking quoted first.
struct LineContext {
    const char* line;
    const ReaderCall& call;
    const char* tokenText(const Token& token) const {
        return token.quoted ? reinterpret_cast<const char*>(call.bytes) + token.at
                            : line + token.at;
    }
};

bool parseWordArg(const LineContext& context, const Token& token, bool isSigned, ReaderArg& arg,
                  TextBuilder& error) {
    int32_t v = 0;
    // A signed word may also be written unsigned, up to 65535, so the upper limit is the same for
    // both kinds and only the lower one depends on isSigned.
    if (token.quoted || !parseNumber(context.tokenText(token), token.length, v) || v > 0xFFFF ||
        v < (isSigned ? -32768 : 0)) {
        error.text(isSigned ? "expected a signed word (-32768 to 65535, decimal or 0x hex)"
                            : "expected a word (0 to 65535, decimal or 0x hex)");
        if (!token.quoted)
            error.text(", found '").bytes(context.tokenText(token), token.length).character('\'');
        return false;
    }
    arg.kind = ArgKind::WORD;
    // A negative value is kept as its 16-bit two's complement: -1 becomes 0xFFFF and -32768
    // becomes 0x8000.
    arg.value = uint32_t(v) & 0xFFFF;
    return true;
}

bool parsePointerArg(const LineContext& context, const Token& token, ReaderArg& arg,
                     TextBuilder& error) {
    // A string may stand wherever a pointer is expected. The argument then holds an offset into
    // call.bytes and a length, not an address, so whoever makes the call has to form the pointer
    // from them.
    if (token.quoted) {
        arg.kind = ArgKind::BYTES;
        arg.bytesAt = token.at;
        arg.bytesLength = token.length;
        return true;
    }
    if (!parsePointer(context.tokenText(token), token.length, arg.value)) {
        error.text("expected a far pointer SEG:OFF in hex or a string, found '")
            .bytes(context.tokenText(token), token.length)
            .character('\'');
        return false;
    }
    arg.kind = ArgKind::POINTER;
    return true;
}

bool pushArg(ReaderCall& call, const ReaderArg& arg) {
    if (call.argCount >= READER_MAX_ARGS) return false;
    call.args[call.argCount++] = arg;
    return true;
}

// Parameters from the tokens after the name; a quoted token for 't' stands for two words.
bool parseArgs(const LineContext& context, const Tokens& tokens, ReaderCall& call,
               TextBuilder& error) {
    const EntryRow& entry = *call.entry;
    // Token 0 is the entry name, so arguments start at 1.
    uint16_t next = 1;
    // Each letter takes one token, except that a bare 't' takes two. 't' is a byte length followed
    // by a pointer, 'p' a pointer, 's' a signed word, and other letters an unsigned word.
    for (const char* p = entry.params; *p; ++p) {
        if (next >= tokens.count) {
            error.text("expected more arguments for ").text(entry.name);
            return false;
        }
        const Token& token = tokens.list[next++];
        ReaderArg arg;
        if (*p == 't' && token.quoted) {
            // The string supplies its own length, pushed ahead of the bytes to keep the order of
            // the two parameters: "AB" gives the word 2, then a BYTES argument of length 2.
            ReaderArg length;
            length.value = token.length;
            pushArg(call, length);
            arg.kind = ArgKind::BYTES;
            arg.bytesAt = token.at;
            arg.bytesLength = token.length;
        } else if (*p == 't') {
            if (!parseWordArg(context, token, false, arg, error)) return false;
            pushArg(call, arg);
            if (next >= tokens.count) {
                error.text("expected a far pointer after the byte length");
                return false;
            }
            // The length has already been pushed as a copy, so arg can be filled again for the
            // pointer, which the push at the end of the loop adds.
            if (!parsePointerArg(context, tokens.list[next++], arg, error)) return false;
        } else if (*p == 'p') {
            if (!parsePointerArg(context, token, arg, error)) return false;
        } else if (!parseWordArg(context, token, *p == 's', arg, error)) {
            return false;
        }
        pushArg(call, arg);
    }
    if (next < tokens.count) {
        error.text("expected no more arguments for ").text(entry.name);
        return false;
    }
    return true;
}

// ---- Display lists -----------------------------------------------------------------------

struct OpcodeRow {
    const char* name;
    uint16_t words;
};

// A row's index is the opcode byte that parseItem writes, so the order is part of the format: span
// is 1 and vline is 4. The two pattern rows share a name and differ in word count, giving 5 for
// the short form and 6 for the one with row and column.
constexpr OpcodeRow OPCODES[] = {
    {"nop", 0}, {"span", 4}, {"rect", 5}, {"line", 5}, {"vline", 4}, {"pattern", 6}, {"pattern", 8},
};
constexpr uint8_t OPCODE_COUNT = sizeof(OPCODES) / sizeof(OPCODES[0]);
// Must be no less than the largest word count in OPCODES, or the longest item could not be
// matched.
constexpr uint16_t MAX_ITEM_WORDS = 8;

// A word as display lists write it, read the way C's strtol reads base 0 (an optional sign,
// then 0x hexadecimal, 0 octal or decimal), from -32768 to 65535.
bool parseListWord(const char* text, uint16_t length, uint16_t& word) {
    uint16_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int32_t base = 10;
    // Without a hex digit after the 'x' the text falls to the octal branch, which then refuses the
    // 'x'.
    if (i + 1 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < length && hexDigit(text[i + 2]) >= 0) {
        base = 16;
        i = uint16_t(i + 2);
    } else if (i < length && text[i] == '0') {
        // The leading 0 is left in place as the first digit, so a lone "0" still has a digit to
        // read. "010" gives 8, and "08" is refused.
        base = 8;
    }
    if (i >= length) return false;
    int32_t v = 0;
    for (; i < length; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0 || d >= base) return false;
        v = v * base + d;
        if (v > 0x1FFFF) v = 0x1FFFF;  // out of range already; keeps the sum in 32 bits
    }
    if (negative) v = -v;
    if (v < -32768 || v > 0xFFFF) return false;
    // -1 and 65535 give the same word, 0xFFFF.
    word = uint16_t(v);
    return true;
}

// Null means the name is no item at all. parseItem uses that to tell a wrong count of numbers from
// an unknown name.
const char* itemUsage(const char* name, uint16_t length) {
    if (sameText(name, length, "pattern"))
        return "expected 'pattern index x y width height colour [row column]'";
    if (sameText(name, length, "nop")) return "expected 'nop' without numbers";
    if (sameText(name, length, "span")) return "expected 'span x y width colour'";
    if (sameText(name, length, "rect")) return "expected 'rect x y width height colour'";
    if (sameText(name, length, "line")) return "expected 'line x1 y1 x2 y2 colour'";
    if (sameText(name, length, "vline")) return "expected 'vline x y length colour'";
    return nullptr;
}

// One trimmed item into its opcode byte and words, appended to bytes.
bool parseItem(const char* item, uint16_t length, uint8_t* bytes, uint16_t capacity, uint16_t& used,
               TextBuilder& what) {
    uint16_t i = 0;
    while (i < length && !isSpace(item[i])) ++i;
    const uint16_t nameLength = i;
    uint16_t words[MAX_ITEM_WORDS];
    uint16_t wordCount = 0;
    bool tooMany = false;
    while (i < length) {
        while (i < length && isSpace(item[i])) ++i;
        if (i >= length) break;
        const uint16_t start = i;
        while (i < length && !isSpace(item[i])) ++i;
        uint16_t word = 0;
        if (!parseListWord(item + start, uint16_t(i - start), word)) {
            what.text("expected a number (decimal, 0x hexadecimal or negative), found '")
                .bytes(item + start, uint16_t(i - start))
                .character('\'');
            return false;
        }
        // A ninth number only sets the flag, so the remaining text is still checked for bad
        // numbers, which are reported first. With the flag set no opcode is tried below.
        if (wordCount < MAX_ITEM_WORDS)
            words[wordCount++] = word;
        else
            tooMany = true;
    }
    // Name and word count must both match. "pattern" with 6 numbers is opcode 5 and with 8 is
    // opcode 6, while 7 fits neither row and ends at the usage text.
    for (uint8_t opcode = 0; opcode < OPCODE_COUNT && !tooMany; ++opcode) {
        if (!sameText(item, nameLength, OPCODES[opcode].name) || wordCount != OPCODES[opcode].words)
            continue;
        // An item takes one opcode byte and two bytes a word, so a rect needs 11. The room is
        // checked before the first write, so a refused item leaves bytes and used as they were.
        if (used + 1 + 2 * wordCount > capacity) {
            what.text("expected a shorter display list");
            return false;
        }
        bytes[used++] = opcode;
        for (uint16_t w = 0; w < wordCount; ++w) {
            // Words are stored low byte first.
            bytes[used++] = uint8_t(words[w]);
            bytes[used++] = uint8_t(words[w] >> 8);
        }
        return true;
    }
    const char* usage = itemUsage(item, nameLength);
    if (usage != nullptr)
        what.text(usage);
    else
        what.text("expected an item (span, rect, line, vline, pattern or nop), found '")
            .bytes(item, nameLength)
            .character('\'');
    return false;
}

}  // namespace

// ---- Entries -------------------------------------------------------------------------------

const EntryRow* entryRows(uint16_t& count) {
    count = session_table::ENTRY_ROW_COUNT;
    return session_table::ENTRY_ROWS;
}

const EntryRow* findEntry(const char* name, uint16_t length) {
    // The prefix is matched with its case and taken off before the search, so names in the table
    // are compared without it.
    if (length >= 3 && name[0] == 'D' && name[1] == 'r' && name[2] == 'v') {
        name += 3;
        length = uint16_t(length - 3);
    }
    for (const EntryRow& entry : session_table::ENTRY_ROWS)
        if (sameText(name, length, entry.name)) return &entry;
    return nullptr;
}

bool callableClosed(const EntryRow& entry) {
    const uint16_t slot = entry.slot;
    return slot == 4 || slot == 21 || slot == 22 || slot == 25 || slot == 23;
}

// ---- Display lists -------------------------------------------------------------------------

bool parseDisplayListText(const char* text, uint16_t length, uint8_t* bytes, uint16_t capacity,
                          uint16_t& used, char* error, uint16_t errorCapacity) {
    TextBuilder out(error, errorCapacity);
    // The first two bytes are kept for the count word, which is filled in last, once the size of
    // the items is known.
    used = 2;
    if (capacity < 2) return false;
    uint16_t number = 0;
    // i can equal length, for an empty text or after a closing ';'. That pass finds an empty item,
    // skips it and ends at the break below.
    for (uint16_t i = 0; i <= length;) {
        // Items end at ';' and at line ends alike.
        uint16_t end = i;
        while (end < length && text[end] != ';' && text[end] != '\n') ++end;
        uint16_t first = i, last = end;
        while (first < last && isSpace(text[first])) ++first;
        while (last > first && isSpace(text[last - 1])) --last;
        if (last > first) {
            // Empty items are skipped without a number, so in "nop;;span" the span is item 2.
            ++number;
            // The reason gets its own buffer because the item's number and text must come before
            // it in the error, and whether there is an error is known only after parseItem
            // returns.
            char whatText[160];
            TextBuilder what(whatText, sizeof whatText);
            if (!parseItem(text + first, uint16_t(last - first), bytes, capacity, used, what)) {
                out.text("item ")
                    .unsignedDecimal(number)
                    .text(" ('")
                    .bytes(text + first, uint16_t(last - first))
                    .text("'): ")
                    .text(what.str());
                return false;
            }
        }
        if (end >= length) break;
        i = uint16_t(end + 1);
    }
    // Despite its name this is the size of the items in bytes, without the count word itself. A
    // single span takes 1 + 4 * 2 = 9 bytes, so bytes[0] is 9 and bytes[1] is 0.
    const uint16_t items = uint16_t(used - 2);
    bytes[0] = uint8_t(items);
    bytes[1] = uint8_t(items >> 8);
    return true;
}

// ---- Lines ---------------------------------------------------------------------------------

bool readSessionLine(const char* line, uint16_t length, ReaderCall& call, char* error,
                     uint16_t errorCapacity) {
    TextBuilder out(error, errorCapacity);
    // The call may still hold the previous line's results. The storage pointer and its capacity
    // are the caller's and stay; old args are left in place, since argCount tells how many are
    // valid.
    call.entry = nullptr;
    call.argCount = 0;
    call.listBytes = 0;
    call.listFailed = false;
    if (length > 0 && line[length - 1] == '\r') --length;
    Tokens tokens;
    uint16_t bytesUsed = 0;
    if (!tokenize(line, length, call, bytesUsed, tokens, out)) return false;
    if (tokens.count == 0) return true;
    const Token& name = tokens.list[0];
    const LineContext context{line, call};
    // A quoted name is not looked up: its offset refers to call.bytes, not to the line.
    const EntryRow* entry = name.quoted ? nullptr : findEntry(line + name.at, name.length);
    if (entry == nullptr) {
        out.text("expected an entry name, found '");
        if (!name.quoted) out.bytes(line + name.at, name.length);
        out.character('\'');
        return false;
    }
    // Set before the arguments are read, so the caller can tell which entry a failing line named.
    call.entry = entry;
    if (entry->params[0] != 'd') return parseArgs(context, tokens, call, out);
    if (tokens.restLength == 0) return true;
    uint16_t used = 0;
    // The list is written from bytes[0] over whatever tokenize decoded there, which no argument of
    // this entry refers to. Its source is the line, so reading and writing do not overlap. The
    // parser starts the error text anew, and out is still empty here.
    if (!parseDisplayListText(line + tokens.restAt, tokens.restLength, call.bytes,
                              call.bytesCapacity, used, error, errorCapacity)) {
        call.listFailed = true;
        return false;
    }
    // Text of nothing but separators, such as ";", leaves used at 2 and counts as no list.
    call.listBytes = used > 2 ? used : 0;
    return true;
}

// ---- TextBuilder ---------------------------------------------------------------------------

TextBuilder& TextBuilder::character(char c) {
    // One byte is held back for the terminator, so a capacity of 4 holds three characters, and the
    // text is terminated after each one added. A capacity of 0 writes nothing.
    if (length_ + 1 < capacity_) {
        buffer_[length_++] = c;
        buffer_[length_] = 0;
    } else {
        truncated_ = true;
    }
    return *this;
}

TextBuilder& TextBuilder::text(const char* s) { return bytes(s, stringLength(s)); }

TextBuilder& TextBuilder::bytes(const char* s, uint16_t length) {
    // Going through character keeps the bound and the truncated flag in one place. A zero byte
    // among the bytes is added like any other.
    for (uint16_t i = 0; i < length; ++i) character(s[i]);
    return *this;
}

TextBuilder& TextBuilder::unsignedDecimal(uint32_t value) {
    // Ten digits are enough for the largest value, 4294967295. They come out last digit first and
    // are then added in reverse; the do loop makes 0 print as "0".
    char digits[10];
    uint16_t n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) character(digits[--n]);
    return *this;
}

TextBuilder& TextBuilder::signedDecimal(int32_t value) {
    if (value < 0) {
        character('-');
        // Negating as unsigned also works for -2147483648, whose positive value does not fit
        // int32_t.
        return unsignedDecimal(uint32_t(0) - uint32_t(value));
    }
    return unsignedDecimal(uint32_t(value));
}

// Shows the lowest digits and drops anything above them: 0x1F with 4 digits is "001F", and 0x123
// with 2 is "23". digits must be at most 8, or the shift would exceed the value's width.
TextBuilder& TextBuilder::hex(uint32_t value, uint16_t digits) {
    for (uint16_t d = digits; d > 0; --d)
        character("0123456789ABCDEF"[(value >> (4 * (d - 1))) & 15]);
    return *this;
}

}  // namespace dos
