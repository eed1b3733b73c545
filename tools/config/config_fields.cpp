/*
 * Turns JSON values into checked numbers, strings and bytes, and formats bytes and numbers as hex
 * text for the opposite direction. A FieldReader wraps one JSON object: a read records its key,
 * checks kind and range, and on failure puts a message with file and line into the caller's error
 * string and returns false. Once the reads are done, finish compares the object's keys with the
 * recorded ones to catch misspelt or unexpected fields.
 */
#include "tools/config/config_fields.h"

#include <algorithm>
#include <cstdio>

namespace tools {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string range(int64_t min, int64_t max) {
    return std::to_string(min) + "-" + std::to_string(max);
}

}  // namespace

// high holds the first digit of a pair until the second arrives, and -1 in between. "1a 2b" gives
// two bytes, while "1 a" and "1a2" are refused. Bytes are appended without clearing out, which
// lets hex() join several strings; after a failure the bytes read so far remain.
bool parseHex(const std::string& text, Bytes& out) {
    int high = -1;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (high >= 0) return false;  // a digit pair split by a space
            continue;
        }
        const int digit = hexDigit(c);
        if (digit < 0) return false;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(uint8_t(high << 4 | digit));
            high = -1;
        }
    }
    return high < 0;
}

std::string hexText(const Bytes& bytes, size_t begin, size_t end) {
    std::string out;
    char buffer[4];
    for (size_t i = begin; i < end; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
        if (!out.empty()) out += ' ';
        out += buffer;
    }
    return out;
}

// Up to perLine bytes make one string, and an empty range makes an empty one. With the default of
// 16, 20 bytes become an array of two strings, of 16 and 4 bytes.
json::Value hexValue(const Bytes& bytes, size_t begin, size_t end, size_t perLine) {
    if (end - begin <= perLine) return json::Value::makeString(hexText(bytes, begin, end));
    json::Value lines = json::Value::makeArray();
    for (size_t at = begin; at < end; at += perLine)
        lines.items.push_back(
            json::Value::makeString(hexText(bytes, at, std::min(end, at + perLine))));
    return lines;
}

json::Value hexNumber(unsigned value, int digits) {
    char buffer[16];
    // digits is a minimum width filled up with zeros; a larger value is printed in full, not cut.
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return json::Value::makeString(buffer);
}

bool numberOf(const json::Value& v, int64_t& value) {
    if (v.kind == json::Kind::NUMBER) {
        value = v.number;
        return true;
    }
    if (v.kind != json::Kind::STRING || v.text.empty()) return false;
    // A bare "0x" is too short to count as hex, so it is read as decimal and fails at the 'x'.
    const bool isHex =
        v.text.size() > 2 && v.text[0] == '0' && (v.text[1] == 'x' || v.text[1] == 'X');
    int64_t n = 0;
    for (size_t i = isHex ? 2 : 0; i < v.text.size(); ++i) {
        const int digit = isHex ? hexDigit(v.text[i])
                                : (v.text[i] >= '0' && v.text[i] <= '9' ? v.text[i] - '0' : -1);
        // The limit is tested before the next digit is added, so n stays far below the int64_t
        // maximum however long the string is. The result may still exceed 32 bits; callers apply
        // their own range.
        if (digit < 0 || n > 0xFFFFFFFFLL) return false;
        n = n * (isHex ? 16 : 10) + digit;
    }
    value = n;
    return true;
}

// Keeps references, not copies: file, object and error must all outlive the reader.
FieldReader::FieldReader(const std::string& file, const json::Value& object, std::string& error)
    : file_(file), object_(object), error_(error) {}

// Returns false in every case, so a caller can report and leave in one statement, or write
// "parse(...) || fail(...)".
bool FieldReader::fail(const json::Value& at, const std::string& key, const std::string& what) {
    error_ = file_ + ":" + std::to_string(at.line) + ": field \"" + key + "\": " + what;
    return false;
}

bool FieldReader::failHere(const std::string& what) {
    error_ = file_ + ":" + std::to_string(object_.line) + ": " + what;
    return false;
}

bool FieldReader::failWith(const std::string& message) {
    error_ = message;
    return false;
}

const json::Value* FieldReader::member(const char* key, bool required) {
    // The key is recorded before the lookup and whatever its outcome, so finish accepts each field
    // that was asked for.
    read_.push_back(key);
    const json::Value* v = object_.find(key);
    if (v == nullptr && required) fail(object_, key, "missing");
    return v;
}

bool FieldReader::number(const char* key, int64_t min, int64_t max, int64_t& out) {
    const json::Value* v = member(key, true);
    if (v == nullptr) return false;
    // numberOf stores its result before the range is tested, so out may hold a refused value after
    // a failure.
    if (!numberOf(*v, out) || out < min || out > max)
        return fail(*v, key, "expected a number " + range(min, max));
    return true;
}

bool FieldReader::optionalNumber(const char* key, int64_t min, int64_t max, int64_t& out) {
    out = 0;
    if (object_.find(key) == nullptr) {
        read_.push_back(key);
        return true;
    }
    return number(key, min, max, out);
}

bool FieldReader::hex(const char* key, Bytes& out) {
    const json::Value* v = member(key, true);
    if (v == nullptr) return false;
    out.clear();
    const std::string expected = "expected hex bytes (a string, or an array of strings)";
    if (v->kind == json::Kind::STRING) return parseHex(v->text, out) || fail(*v, key, expected);
    if (v->kind != json::Kind::ARRAY) return fail(*v, key, expected);
    // The strings are decoded one after another into the same buffer. A digit pair may not be
    // split between two of them, as parseHex refuses a string that ends on a single digit.
    for (const json::Value& line : v->items)
        if (line.kind != json::Kind::STRING || !parseHex(line.text, out))
            return fail(line, key, expected);
    return true;
}

bool FieldReader::optionalHex(const char* key, Bytes& out) {
    out.clear();
    if (object_.find(key) == nullptr) {
        read_.push_back(key);
        return true;
    }
    return hex(key, out);
}

bool FieldReader::string(const char* key, std::string& out) {
    const json::Value* v = member(key, true);
    if (v == nullptr) return false;
    if (v->kind != json::Kind::STRING) return fail(*v, key, "expected a string");
    out = v->text;
    return true;
}

bool FieldReader::numberList(const char* key, size_t count, int64_t min, int64_t max,
                             std::vector<int64_t>& out) {
    const json::Value* v = member(key, true);
    if (v == nullptr) return false;
    const std::string expected =
        "expected " + std::to_string(count) + " numbers " + range(min, max);
    if (v->kind != json::Kind::ARRAY || v->items.size() != count) return fail(*v, key, expected);
    out.clear();
    for (const json::Value& item : v->items) {
        int64_t n = 0;
        // Each item is checked separately so that the error carries its own line, which helps in
        // lists spread over several lines.
        if (!numberOf(item, n) || n < min || n > max) return fail(item, key, expected);
        out.push_back(n);
    }
    return true;
}

bool FieldReader::finish(const std::string& what) {
    for (const auto& [key, value] : object_.members) {
        // A "comment" member is accepted in any object without having been read.
        if (key == "comment") continue;
        if (std::find(read_.begin(), read_.end(), key) == read_.end())
            return fail(value, key, "not a field of " + what);
    }
    return true;
}

}  // namespace tools
