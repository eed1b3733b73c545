/*
 * Parses one session line into a ReaderCall. readSessionLine resets the call, has tokenize split
 * the line and finds the entry by the first token. parseArgs then turns the other tokens into
 * arguments, unless the entry takes a display list, whose raw text goes to parseDisplayListText.
 * Decoded strings and display list bytes both land in call.bytes, and string arguments refer to
 * them by offset. The first failure puts its reason in the error buffer and ends the read.
 */
#include "formats/session_line.h"

#include "formats/display_list.h"
#include "formats/numbers.h"
#include "formats/text_builder.h"

namespace formats {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool sameText(const char* a, uint32_t length, const char* b) {
    // The terminator of b is tested first, so the scan stays inside b when a is longer. The last
    // test rejects a mere prefix, as Text against TextFit.
    for (uint32_t i = 0; i < length; ++i)
        if (b[i] == 0 || a[i] != b[i]) return false;
    return b[length] == 0;
}

// A token of a line: where its text is, or for a quoted token where its decoded bytes are.
struct Token {
    // An offset into the line for a bare token but into call.bytes for a quoted one;
    // LineContext::tokenText picks the right base.
    uint32_t at = 0;
    uint32_t length = 0;
    bool quoted = false;
};

constexpr uint16_t MAX_TOKENS = 16;

// A token's length where 16 bits are enough: what no number, pointer or name is as long as
// (0xFFFF reads as none of them), and what a message shows of it.
uint16_t within16(uint32_t length) { return length > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(length); }
uint16_t shownLength(uint32_t length) {
    return length > 0x7FFF ? uint16_t(0x7FFF) : uint16_t(length);
}

struct Tokens {
    Token list[MAX_TOKENS];
    uint16_t count = 0;  // may exceed MAX_TOKENS: only the first ones are kept
    uint32_t restAt = 0;
    uint32_t restLength = 0;  // the text from the second token to the first '#' after it
};

// Splits a line into tokens as the command line's session reader does: a '#' outside quotes
// ends it; a quoted token's escapes are decoded into call.bytes.
bool tokenize(const char* line, uint32_t n, ReaderCall& call, uint32_t& bytesUsed, Tokens& tokens,
              TextBuilder& error) {
    uint32_t i = 0;
    while (i < n) {
        while (i < n && isSpace(line[i])) ++i;
        if (i >= n || line[i] == '#') break;
        // The second token is about to start, so the text from here to the next '#' is kept raw
        // for a display list. In "DrawGraphic a b # c" it starts at 12 and is 4 long, the space
        // before '#' included.
        if (tokens.count == 1) {
            uint32_t end = i;
            while (end < n && line[end] != '#') ++end;
            tokens.restAt = i;
            tokens.restLength = end - i;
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
                    // A backslash at the very end of the line leaves closed false and is reported
                    // as a missing quote.
                    if (i >= n) break;
                    const char e = line[i++];
                    if (e == '\\' || e == '"') {
                        byte = uint8_t(e);
                    } else if (e == 'x' && i + 1 < n && hexDigit(line[i]) >= 0 &&
                               hexDigit(line[i + 1]) >= 0) {
                        // Exactly two digits are taken: \x414 is the byte 0x41 and then the
                        // character 4.
                        byte = uint8_t(hexDigit(line[i]) * 16 + hexDigit(line[i + 1]));
                        i += 2;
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
            token.length = i - token.at;
        }
        // Tokens past the sixteenth are counted but not stored. The count still lets parseArgs see
        // surplus arguments, and a long display list is unaffected because it is read from the
        // rest text.
        if (tokens.count < MAX_TOKENS) tokens.list[tokens.count] = token;
        ++tokens.count;
    }
    return true;
}

bool parsePointer(const char* text, uint16_t length, uint32_t& value) {
    uint16_t colon = 0;
    while (colon < length && text[colon] != ':') ++colon;
    // Both halves need one to four hex digits with no 0x, since x is not a digit: B800:10 gives
    // 0xB8000010. The limit of four keeps each half within 16 bits, so the two join without
    // overlap.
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
    if (token.quoted || !parseNumber(context.tokenText(token), within16(token.length),
                                     isSigned ? -32768 : 0, 0xFFFF, v)) {
        error.text(isSigned ? "expected a signed word (-32768 to 65535, decimal or 0x hex)"
                            : "expected a word (0 to 65535, decimal or 0x hex)");
        if (!token.quoted)
            error.text(", found '")
                .shown(context.tokenText(token), shownLength(token.length))
                .character('\'');
        return false;
    }
    arg.kind = ArgKind::WORD;
    // Signed and unsigned spellings meet here: for a signed word, -1 and 65535 both become 0xFFFF.
    arg.value = uint32_t(v) & 0xFFFF;
    return true;
}

bool parsePointerArg(const LineContext& context, const Token& token, ReaderArg& arg,
                     TextBuilder& error) {
    if (token.quoted) {
        // A string has no address yet, so only its place in call.bytes is recorded; callWords
        // obtains the address when the words are pushed.
        arg.kind = ArgKind::BYTES;
        arg.bytesAt = token.at;
        arg.bytesLength = token.length;
        return true;
    }
    if (!parsePointer(context.tokenText(token), within16(token.length), arg.value)) {
        error.text("expected a far pointer SEG:OFF in hex or a string, found '")
            .shown(context.tokenText(token), shownLength(token.length))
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
    // Token 0 is the name. Each parameter letter uses one token, except a 't' given as a length
    // and a pointer, which uses two.
    uint16_t next = 1;
    for (const char* p = entry.params; *p; ++p) {
        if (next >= tokens.count) {
            error.text("expected more arguments for ").text(entry.name);
            return false;
        }
        const Token& token = tokens.list[next++];
        ReaderArg arg;
        if (*p == 't' && token.quoted) {
            if (token.length > 0xFFFF) {
                error.text("expected a string of at most 65535 bytes");
                return false;
            }
            ReaderArg length;
            length.value = token.length;
            // The length goes first: "abc" becomes the word 3 and then its three bytes, the same
            // order as a length and pointer written out.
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

}  // namespace

// ---- Entries -------------------------------------------------------------------------------

const EntryRow* findEntry(const char* name, uint16_t length) {
    // Only the exact prefix Drv is taken off, so DrvOpen is looked up as Open, while drvOpen is
    // searched whole. Case must match.
    if (length >= 3 && name[0] == 'D' && name[1] == 'r' && name[2] == 'v') {
        name += 3;
        length = uint16_t(length - 3);
    }
    for (uint16_t i = 0; i < ENTRY_ROW_COUNT; ++i)
        if (sameText(name, length, ENTRY_ROWS[i].name)) return &ENTRY_ROWS[i];
    return nullptr;
}

// ---- Lines ---------------------------------------------------------------------------------

bool readSessionLine(const char* line, uint32_t length, ReaderCall& call, char* error,
                     uint16_t errorCapacity) {
    TextBuilder out(error, errorCapacity);
    // One ReaderCall can serve line after line, so what the last line left is cleared here; bytes
    // and bytesCapacity belong to the caller and stay.
    call.entry = nullptr;
    call.argCount = 0;
    call.listBytes = 0;
    call.listFailed = false;
    call.listAt = 0;
    call.listLength = 0;
    // Taken off here so that it cannot end up in the display list text, which may run to the end
    // of the line.
    if (length > 0 && line[length - 1] == '\r') --length;
    Tokens tokens;
    uint32_t bytesUsed = 0;
    if (!tokenize(line, length, call, bytesUsed, tokens, out)) return false;
    if (tokens.count == 0) return true;
    const Token& name = tokens.list[0];
    const LineContext context{line, call};
    const EntryRow* entry =
        name.quoted ? nullptr : findEntry(line + name.at, within16(name.length));
    if (entry == nullptr) {
        out.text("expected an entry name, found '");
        if (!name.quoted) out.shown(line + name.at, shownLength(name.length));
        out.character('\'');
        return false;
    }
    // Set before the arguments are read, so a line that fails later still names its entry.
    call.entry = entry;
    if (entry->params[0] != 'd') return parseArgs(context, tokens, call, out);
    call.listAt = tokens.restAt;
    call.listLength = tokens.restLength;
    if (tokens.restLength == 0) return true;
    size_t used = 0;
    // The list is written to call.bytes over any strings tokenize decoded there, which no argument
    // refers to since parseArgs has not run. A failure puts the list's own reason in error, where
    // out has added no text.
    if (!parseDisplayListText(line + tokens.restAt, tokens.restLength, call.bytes,
                              call.bytesCapacity, used, error, errorCapacity)) {
        call.listFailed = true;
        return false;
    }
    // Two bytes are the count word alone, an empty list, and are reported as 0 so that
    // graphicObject leaves its pointer null.
    call.listBytes = used > 2 ? uint32_t(used) : 0;
    return true;
}

}  // namespace formats
