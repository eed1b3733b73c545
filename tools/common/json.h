// A small JSON reader and writer for the authoring tools. Every value keeps the line it
// started on, so that errors can name the line of the field at fault. Numbers are integers
// only (the configuration holds no fractions); object members keep their order.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools::json {

enum class Kind { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT };

struct Value {
    Kind kind = Kind::NUL;
    int line = 0;
    bool boolean = false;
    int64_t number = 0;
    std::string text;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    // The member with that key, or null.
    const Value* find(const std::string& key) const;

    static Value makeNumber(int64_t n);
    static Value makeString(std::string s);
    static Value makeBoolean(bool b);
    static Value makeArray(std::vector<Value> items = {});
    static Value makeObject();
    // Appends a member to an object.
    Value& add(std::string key, Value value);
};

const char* kindName(Kind kind);

// Parses a whole document. On failure returns false and sets error to "LINE: what".
bool parse(const std::string& text, Value& out, std::string& error);

// Pretty-prints with two-space indents; arrays of numbers and short arrays of scalars stay
// on one line, so colour tables and palettes read as rows.
std::string write(const Value& value);

}  // namespace tools::json
