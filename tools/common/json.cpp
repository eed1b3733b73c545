/*
 * Turns JSON text into a tree of Value nodes and a tree back into text. parse runs one Parser over
 * the text by recursive descent: value picks a reader by the next character, and the array and
 * object readers call value again for what they hold. The readers share one cursor, one line count
 * and one error text, and a false return goes straight up to parse, so the first failure is the
 * one reported. write goes through writeValue, which asks oneLine for a compact form and breaks a
 * value over several lines only when there is none.
 */
#include "tools/common/json.h"

#include <cstdio>
#include <unordered_set>

#include "tools/common/message_text.h"

namespace tools::json {

// Scans the members in order, so the cost grows with their number. A value that is not an object
// normally has no members and gives null. The pointer goes into the members vector, so adding a
// member can leave it dangling.
const Value* Value::find(const std::string& key) const {
    for (const auto& member : members)
        if (member.first == key) return &member.second;
    return nullptr;
}

Value Value::makeNumber(int64_t n) {
    Value v;
    v.kind = Kind::NUMBER;
    v.number = n;
    return v;
}

Value Value::makeString(std::string s) {
    Value v;
    v.kind = Kind::STRING;
    v.text = std::move(s);
    return v;
}

Value Value::makeBoolean(bool b) {
    Value v;
    v.kind = Kind::BOOLEAN;
    v.boolean = b;
    return v;
}

Value Value::makeArray(std::vector<Value> items) {
    Value v;
    v.kind = Kind::ARRAY;
    v.items = std::move(items);
    return v;
}

Value Value::makeObject() {
    Value v;
    v.kind = Kind::OBJECT;
    return v;
}

// Neither the kind nor a repeated key is checked here: the caller must start from an object and
// keep the keys distinct. The reference returned is good only until the next add to the same
// object, which may move the members.
Value& Value::add(std::string key, Value value) {
    members.emplace_back(std::move(key), std::move(value));
    return members.back().second;
}

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::NUL:
            return "null";
        case Kind::BOOLEAN:
            return "a boolean";
        case Kind::NUMBER:
            return "a number";
        case Kind::STRING:
            return "a string";
        case Kind::ARRAY:
            return "an array";
        case Kind::OBJECT:
            return "an object";
    }
    return "?";
}

namespace {

// Holds a reference to the text, not a copy, so the text must outlive the parser. The bool methods
// return false only after fail has set the error, and their callers must return at once so that no
// later message replaces it.
class Parser {
   public:
    explicit Parser(const std::string& text) : text_(text) {}

    bool document(Value& out) {
        skipSpace();
        if (!value(out, 0)) return false;
        skipSpace();
        // Without this check, text left over after a complete value, as in "1 2", would be
        // silently ignored.
        if (at_ != text_.size()) return fail("expected the end of the document");
        return true;
    }

    const std::string& error() const { return error_; }

   private:
    // Bounds the recursion, so that deeply nested input gives an error rather than using up the
    // stack. The outermost value has depth 0, so depth 64 is still read and depth 65 is refused.
    static constexpr int MAX_DEPTH = 64;

    // Always returns false, so a reader can report and leave in one statement. The line is the one
    // the cursor has reached, which for a missing comma may lie after the value before it.
    bool fail(const std::string& what) {
        error_ = std::to_string(line_) + ": " + what;
        return false;
    }

    // The only place that counts lines. That is enough because a line break inside a string is an
    // error and no other reader steps over one.
    void skipSpace() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\n') ++line_;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
            ++at_;
        }
    }

    bool literal(const char* word) {
        const std::string w = word;
        // compare stops at the end of the text, so a cut-off "tru" is simply unequal. What follows
        // the word is not looked at here: in "nullx" the "x" is left for the caller, which finds
        // no comma, bracket or end there.
        if (text_.compare(at_, w.size(), w) != 0) return fail("expected a value");
        at_ += w.size();
        return true;
    }

    // Expects the cursor on the first character of the value, with white space already skipped,
    // and a fresh out, since the string, array and object readers append to what is there.
    bool value(Value& out, int depth) {
        if (depth > MAX_DEPTH) return fail("nesting too deep");
        if (at_ >= text_.size()) return fail("expected a value, found the end of the file");
        out.line = line_;
        const char c = text_[at_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.kind = Kind::STRING;
            return string(out.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        // The comma operator sets the kind and the value first; the result returned is that of
        // literal, so a misspelt word still fails.
        if (c == 't') return out.kind = Kind::BOOLEAN, out.boolean = true, literal("true");
        if (c == 'f') return out.kind = Kind::BOOLEAN, out.boolean = false, literal("false");
        if (c == 'n') return out.kind = Kind::NUL, literal("null");
        return fail("unexpected character '" + shownText(std::string_view(&c, 1)) + "'");
    }

    bool number(Value& out) {
        out.kind = Kind::NUMBER;
        bool negative = false;
        if (text_[at_] == '-') {
            negative = true;
            ++at_;
        }
        if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9')
            return fail("expected digits");
        int64_t n = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            // Tested before each digit is added, so n is at most 100000000000 when multiplied and
            // the largest number accepted is 1000000000009. That is far inside int64_t, so neither
            // the sum nor the negation below can overflow.
            if (n > 100000000000LL) return fail("number too large");
            n = n * 10 + (text_[at_++] - '0');
        }
        // Caught here so that "1.5" is told it must be a whole number; otherwise the reader would
        // stop after the 1 and the caller would complain about a missing comma or end.
        if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E'))
            return fail("expected a whole number");
        out.number = negative ? -n : n;
        return true;
    }

    // The length is checked once for all four digits, so the loop can read without testing for the
    // end. Each digit shifts the earlier ones up four bits: "00e9" gives 0xE9.
    bool hexDigits(unsigned& code) {
        if (at_ + 4 > text_.size()) return fail("expected four hex digits after \\u");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= unsigned(c - 'A' + 10);
            else
                return fail("expected four hex digits after \\u");
        }
        return true;
    }

    // Encodes a code of at most 0xFFFF, which is all that four hex digits can give, so three bytes
    // are enough. For 0xE9 the middle branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    static void appendUtf8(std::string& s, unsigned code) {
        if (code < 0x80) {
            s += char(code);
        } else if (code < 0x800) {
            s += char(0xC0 | code >> 6);
            s += char(0x80 | (code & 0x3F));
        } else {
            s += char(0xE0 | code >> 12);
            s += char(0x80 | (code >> 6 & 0x3F));
            s += char(0x80 | (code & 0x3F));
        }
    }

    // Called with the cursor just past the backslash; appends the decoded character and leaves the
    // cursor after the whole escape.
    bool escape(std::string& s) {
        if (at_ >= text_.size()) return fail("unterminated string");
        const char c = text_[at_++];
        switch (c) {
            case '"':
                s += '"';
                return true;
            case '\\':
                s += '\\';
                return true;
            case '/':
                s += '/';
                return true;
            case 'b':
                s += '\b';
                return true;
            case 'f':
                s += '\f';
                return true;
            case 'n':
                s += '\n';
                return true;
            case 'r':
                s += '\r';
                return true;
            case 't':
                s += '\t';
                return true;
            case 'u': {
                unsigned code = 0;
                if (!hexDigits(code)) return false;
                appendUtf8(s, code);
                return true;
            }
        }
        return fail(std::string("unknown escape '\\") + c + "'");
    }

    // Appends to s without clearing it, so callers pass an empty string. Bytes outside escapes are
    // copied unchanged, which keeps UTF-8 text as it was.
    bool string(std::string& s) {
        ++at_;  // the opening quote
        while (true) {
            if (at_ >= text_.size()) return fail("unterminated string");
            const char c = text_[at_++];
            if (c == '"') return true;
            // Stopping at the line break reports a forgotten closing quote on the line where the
            // string began, instead of running on to the next quote in the text.
            if (c == '\n') return fail("unterminated string");
            if (c == '\\') {
                if (!escape(s)) return false;
            } else {
                s += c;
            }
        }
    }

    bool array(Value& out, int depth) {
        out.kind = Kind::ARRAY;
        ++at_;
        skipSpace();
        // The empty array is accepted only here. After a comma the loop insists on another value,
        // so "[1,]" fails on the bracket.
        if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
        while (true) {
            skipSpace();
            // The element is read in place. The reference stays good during the call because the
            // nested readers grow only the element's own vectors, not this one.
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) return false;
            skipSpace();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
            return fail("expected ',' or ']' in an array");
        }
    }

    bool member(Value& out, std::unordered_set<std::string>& keys, int depth) {
        skipSpace();
        if (at_ >= text_.size() || text_[at_] != '"')
            return fail("expected a member name in quotes");
        std::string key;
        if (!string(key)) return false;
        // The set finds a repeated key without scanning the members again. Refusing it means that
        // find has just one possible answer in a parsed object.
        if (!keys.insert(key).second) return fail("member \"" + shownText(key) + "\" given twice");
        skipSpace();
        if (at_ >= text_.size() || text_[at_] != ':')
            return fail("expected ':' after \"" + shownText(key) + "\"");
        ++at_;
        skipSpace();
        Value v;
        if (!value(v, depth + 1)) return false;
        out.members.emplace_back(std::move(key), std::move(v));
        return true;
    }

    bool object(Value& out, int depth) {
        out.kind = Kind::OBJECT;
        ++at_;
        skipSpace();
        if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
        // One set for each object, so the same key may appear again in a nested or neighbouring
        // object.
        std::unordered_set<std::string> keys;
        while (true) {
            if (!member(out, keys, depth)) return false;
            skipSpace();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
            return fail("expected ',' or '}' in an object");
        }
    }

    const std::string& text_;
    size_t at_ = 0;
    int line_ = 1;
    std::string error_;
};

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool isScalar(const Value& v) { return v.kind != Kind::ARRAY && v.kind != Kind::OBJECT; }

std::string scalar(const Value& v) {
    switch (v.kind) {
        case Kind::NUL:
            return "null";
        case Kind::BOOLEAN:
            return v.boolean ? "true" : "false";
        case Kind::NUMBER:
            return std::to_string(v.number);
        case Kind::STRING:
            return quoted(v.text);
        default:
            return "";
    }
}

// Arrays of numbers always fit one line; other arrays and objects only when short and flat.
std::string oneLine(const Value& v) {
    // An empty result means that the value needs several lines. It cannot be mistaken for real
    // output, since even an empty array gives "[]" and each scalar gives at least one character.
    std::string out;
    if (v.kind == Kind::ARRAY) {
        bool allNumbers = true;
        for (const Value& item : v.items) {
            if (!isScalar(item)) return "";
            allNumbers = allNumbers && item.kind == Kind::NUMBER;
            out += (out.empty() ? "" : ", ") + scalar(item);
        }
        out = "[" + out + "]";
        // The limit applies only when some item is not a number. It counts the brackets but not
        // the indent or a key written in front.
        return allNumbers || out.size() <= 60 ? out : "";
    }
    if (v.kind == Kind::OBJECT) {
        for (const auto& [key, item] : v.members) {
            if (!isScalar(item)) return "";
            out += (out.empty() ? "" : ", ") + quoted(key) + ": " + scalar(item);
        }
        out = "{" + out + "}";
        return out.size() <= 72 ? out : "";
    }
    return scalar(v);
}

// Writes from the current position: the caller has already put out the indent and any key, and
// adds the comma or line break afterwards. indent is that of the line the value starts on, and the
// closing bracket returns to it.
void writeValue(const Value& v, int indent, std::string& out) {
    const std::string flat = oneLine(v);
    if (!flat.empty()) {
        out += flat;
        return;
    }
    // Only arrays and objects with at least one entry get this far, as scalars and empty ones have
    // a one-line form.
    const std::string inner(size_t(indent + 2), ' ');
    const bool isArray = v.kind == Kind::ARRAY;
    out += isArray ? "[\n" : "{\n";
    const size_t count = isArray ? v.items.size() : v.members.size();
    for (size_t i = 0; i < count; ++i) {
        out += inner;
        if (!isArray) out += quoted(v.members[i].first) + ": ";
        writeValue(isArray ? v.items[i] : v.members[i].second, indent + 2, out);
        out += i + 1 < count ? ",\n" : "\n";
    }
    out += std::string(size_t(indent), ' ') + (isArray ? "]" : "}");
}

}  // namespace

bool parse(const std::string& text, Value& out, std::string& error) {
    Parser parser(text);
    // Clears what an earlier parse left, because the readers append. After a failure out holds the
    // part read so far, and error is written only then.
    out = Value{};
    if (parser.document(out)) return true;
    error = parser.error();
    return false;
}

std::string write(const Value& value) {
    std::string out;
    writeValue(value, 0, out);
    return out + "\n";
}

}  // namespace tools::json
