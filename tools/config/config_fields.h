// Reading the fields of one JSON object of a configuration, with errors that name the
// file, the line and the field ("configs/x.json:12: field "lineCount": expected a number
// 0-65535"). Numbers may be written as JSON numbers or as "0x" strings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/json.h"
#include "tools/config/config_builder.h"

namespace tools {

// Hex bytes: pairs of hex digits, spaces between them allowed.
bool parseHex(const std::string& text, Bytes& out);
std::string hexText(const Bytes& bytes, size_t begin, size_t end);
// A hex field's value: one string, or an array of strings read one after another.
json::Value hexValue(const Bytes& bytes, size_t begin, size_t end, size_t perLine = 16);
// "0x12" for a byte, "0x0103" for a word.
json::Value hexNumber(unsigned value, int digits);

class FieldReader {
   public:
    FieldReader(const std::string& file, const json::Value& object, std::string& error);

    // A required field; an absent one is an error.
    bool number(const char* key, int64_t min, int64_t max, int64_t& out);
    // An optional field that reads as 0 when absent.
    bool optionalNumber(const char* key, int64_t min, int64_t max, int64_t& out);
    bool hex(const char* key, Bytes& out);
    bool optionalHex(const char* key, Bytes& out);
    bool string(const char* key, std::string& out);
    bool numberList(const char* key, size_t count, int64_t min, int64_t max,
                    std::vector<int64_t>& out);
    // The raw member, marked as read; null when absent (and an error when required).
    const json::Value* member(const char* key, bool required);

    // Reports a field of this object that nobody read; call after reading all.
    bool finish(const std::string& what);

    bool fail(const json::Value& at, const std::string& key, const std::string& what);
    bool failHere(const std::string& what);
    // Passes on an error already formatted by a reader of a nested object.
    bool failWith(const std::string& message);
    const std::string& file() const { return file_; }

   private:
    const std::string& file_;
    const json::Value& object_;
    std::string& error_;
    std::vector<std::string> read_;
};

// Reads a JSON number or a "0x"/decimal string into value.
bool numberOf(const json::Value& v, int64_t& value);

}  // namespace tools
