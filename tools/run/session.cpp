#include "tools/run/session.h"

#include <cctype>
#include <sstream>

#include "tools/common/suggest.h"
#include "tools/run/session_entries.h"

namespace tools {

namespace {

std::vector<std::string> entryNames() {
    int count = 0;
    const SessionEntry* entries = sessionEntries(count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(entries[i].name);
    return names;
}

// The names of each entry's number arguments, in the order the host pushes them, for the
// help (the entry table itself has only their kinds).
struct NumberNames {
    const char* entry;
    const char* names[6];
};
constexpr NumberNames NUMBER_NAMES[] = {
    {"SetPosition", {"COLUMN", "ROW"}},
    {"WriteText", {"COLOUR"}},
    {"WriteField", {"COLOUR", "LEAD", "WIDTH"}},
    {"SetBackground", {"WIDTH", "ROWS", "GROUP"}},
    {"FillBlank", {"WIDTH", "ROWS", "GROUP"}},
    {"Erase", {"WIDTH", "ROWS"}},
    {"MoveBlock", {"WIDTH", "ROWS", "COLUMN", "ROW"}},
    {"TextFit", {"WIDTH"}},
    {"CursorShape", {"SHAPE", "SPARE"}},
    {"Relay68", {"W1", "W2", "W3"}},
    {"Relay64", {"W1", "W2"}},
    {"Relay6C", {"W1", "W2", "W3", "W4", "W5", "W6"}},
    {"Nop2", {"IGNORED1", "IGNORED2"}},
};

std::string numberName(const char* entry, int index) {
    for (const NumberNames& row : NUMBER_NAMES)
        if (std::string(row.entry) == entry && index < 6 && row.names[index] != nullptr)
            return row.names[index];
    return "WORD";
}

struct Token {
    std::string text;
    bool quoted = false;
    std::vector<uint8_t> bytes;  // a quoted token's bytes after escapes
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Splits a line into tokens; a '#' outside quotes ends it. rest receives the text after the
// first token, for DrawGraphic's items.
bool tokenize(const std::string& line, std::vector<Token>& tokens, std::string& rest,
              std::string& error) {
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= n || line[i] == '#') break;
        if (tokens.size() == 1) rest = line.substr(i, line.find('#', i) - i);
        Token token;
        if (line[i] == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    token.bytes.push_back(uint8_t(c));
                    continue;
                }
                if (i >= n) break;
                const char e = line[i++];
                if (e == '\\' || e == '"') {
                    token.bytes.push_back(uint8_t(e));
                } else if (e == 'x' && i + 1 < n && hexDigit(line[i]) >= 0 &&
                           hexDigit(line[i + 1]) >= 0) {
                    token.bytes.push_back(uint8_t(hexDigit(line[i]) * 16 + hexDigit(line[i + 1])));
                    i += 2;
                } else {
                    error = "expected an escape \\xHH, \\\\ or \\\" in the string";
                    return false;
                }
            }
            if (!closed) {
                error = "expected a closing '\"'";
                return false;
            }
        } else {
            const size_t start = i;
            while (i < n && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '#')
                ++i;
            token.text = line.substr(start, i - start);
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

bool parseNumber(const std::string& text, long& value) {
    if (text.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    int base = 10;
    if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    long v = 0;
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0 || d >= base) return false;
        v = v * base + d;
        if (v > 0x1FFFF) return false;
    }
    value = negative ? -v : v;
    return true;
}

bool parsePointer(const std::string& text, uint32_t& value) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    uint32_t parts[2] = {0, 0};
    const std::string halves[2] = {text.substr(0, colon), text.substr(colon + 1)};
    for (int h = 0; h < 2; ++h) {
        if (halves[h].size() > 4) return false;
        for (char c : halves[h]) {
            const int d = hexDigit(c);
            if (d < 0) return false;
            parts[h] = parts[h] * 16 + uint32_t(d);
        }
    }
    value = parts[0] << 16 | parts[1];
    return true;
}

bool parseWord(const Token& token, bool isSigned, SessionArg& arg, std::string& error) {
    long v = 0;
    if (token.quoted || !parseNumber(token.text, v) || v > 0xFFFF || v < (isSigned ? -32768 : 0)) {
        error = isSigned ? "expected a signed word (-32768 to 65535, decimal or 0x hex)"
                         : "expected a word (0 to 65535, decimal or 0x hex)";
        if (!token.quoted) error += ", found '" + token.text + "'";
        return false;
    }
    arg.kind = SessionArg::Kind::Word;
    arg.value = uint32_t(v) & 0xFFFF;
    return true;
}

bool parsePointerArg(const Token& token, SessionArg& arg, std::string& error) {
    if (token.quoted) {
        arg.kind = SessionArg::Kind::Bytes;
        arg.bytes = token.bytes;
        return true;
    }
    if (!parsePointer(token.text, arg.value)) {
        error = "expected a far pointer SEG:OFF in hex or a string, found '" + token.text + "'";
        return false;
    }
    arg.kind = SessionArg::Kind::Pointer;
    return true;
}

// Parameters from the tokens after the name; a quoted token for 't' stands for two words.
bool parseArgs(const SessionEntry& entry, const std::vector<Token>& tokens, SessionCall& call,
               std::string& error) {
    size_t next = 1;
    for (const char* p = entry.params; *p; ++p) {
        if (next >= tokens.size()) {
            error = std::string("expected more arguments for ") + entry.name;
            return false;
        }
        const Token& token = tokens[next++];
        SessionArg arg;
        if (*p == 't' && token.quoted) {
            if (token.bytes.size() > 0xFFFF) {
                error = "expected a string of at most 65535 bytes";
                return false;
            }
            SessionArg length;
            length.value = uint32_t(token.bytes.size());
            call.args.push_back(length);
            arg.kind = SessionArg::Kind::Bytes;
            arg.bytes = token.bytes;
        } else if (*p == 't') {
            if (!parseWord(token, false, arg, error)) return false;
            call.args.push_back(arg);
            if (next >= tokens.size()) {
                error = "expected a far pointer after the byte length";
                return false;
            }
            if (!parsePointerArg(tokens[next++], arg, error)) return false;
        } else if (*p == 'p') {
            if (!parsePointerArg(token, arg, error)) return false;
        } else if (!parseWord(token, *p == 's', arg, error)) {
            return false;
        }
        call.args.push_back(arg);
    }
    if (next < tokens.size()) {
        error = std::string("expected no more arguments for ") + entry.name;
        return false;
    }
    return true;
}

// The line up to a '#' outside quotes, without the blanks around it.
std::string withoutComment(const std::string& line) {
    bool quoted = false;
    size_t end = 0;
    for (; end < line.size(); ++end) {
        if (quoted && line[end] == '\\') {
            ++end;
        } else if (line[end] == '"') {
            quoted = !quoted;
        } else if (!quoted && line[end] == '#') {
            break;
        }
    }
    const size_t first = line.find_first_not_of(" \t");
    const size_t last = line.find_last_not_of(" \t", end == 0 ? 0 : end - 1);
    return first == std::string::npos || last == std::string::npos || last < first
               ? ""
               : line.substr(first, last - first + 1);
}

}  // namespace

bool parseSession(const std::string& path, const std::string& text, Session& session,
                  std::string& error) {
    session.path = path;
    session.calls.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<Token> tokens;
        std::string rest;
        std::string what;
        const auto fail = [&](const std::string& message) {
            error = path + ":" + std::to_string(number) + ": " + message;
            return false;
        };
        if (!tokenize(line, tokens, rest, what)) return fail(what);
        if (tokens.empty()) continue;
        const SessionEntry* entry = tokens[0].quoted ? nullptr : findSessionEntry(tokens[0].text);
        if (!entry)
            return fail("expected an entry name, found '" + tokens[0].text + "'" +
                        didYouMean(tokens[0].text, entryNames()));
        SessionCall call;
        call.line = number;
        call.text = withoutComment(line);
        call.entry = entry->name;
        call.slot = entry->slot;
        if (entry->params[0] == 'd') {
            call.displayList = rest;
        } else if (!parseArgs(*entry, tokens, call, what)) {
            return fail(what);
        }
        session.calls.push_back(std::move(call));
    }
    return true;
}

std::string sessionEntryList() {
    int count = 0;
    const SessionEntry* entries = sessionEntries(count);
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += "  ";
        list += entries[i].name;
        int numbers = 0;
        for (const char* p = entries[i].params; *p; ++p) {
            switch (*p) {
                case 'w':
                case 's':
                    // Appended apart: GCC 12 at -O3 sees an overlapping copy in a literal +
                    // temporary string that cannot overlap.
                    list += ' ';
                    list += numberName(entries[i].name, numbers++);
                    break;
                case 'p':
                    list += " CONTEXT";
                    break;
                case 't':
                    list += " \"TEXT\"";
                    break;
                case 'd':
                    list += " [ITEM; ITEM; ...]";
                    break;
            }
        }
        list += "\n";
    }
    list += "(numbers are words, LEAD is signed; CONTEXT is SEG:OFF or a \"STRING\")\n";
    return list;
}

}  // namespace tools
