/*
 * Appends text and numbers to a caller's bounded buffer, each append going through character,
 * which keeps the NUL in place and, when full, drops the byte and sets truncated_.
 */
#include "formats/text_builder.h"

namespace formats {

uint16_t textLength(const char* s) {
    uint16_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

TextBuilder& TextBuilder::character(char c) {
    // One byte stays reserved for the NUL: capacity 4 holds three characters.
    if (length_ + 1 < capacity_) {
        buffer_[length_++] = c;
        buffer_[length_] = 0;
    } else {
        truncated_ = true;
    }
    return *this;
}

TextBuilder& TextBuilder::text(const char* s) { return bytes(s, textLength(s)); }

TextBuilder& TextBuilder::bytes(const char* s, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i) character(s[i]);
    return *this;
}

TextBuilder& TextBuilder::shown(const char* s, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t c = uint8_t(s[i]);
        if (c < 0x20 || c >= 0x7F)
            text("\\x").hex(c, 2);
        else
            character(char(c));
    }
    return *this;
}

TextBuilder& TextBuilder::unsignedDecimal(uint32_t value) {
    char digits[10];
    uint16_t n = 0;
    // Digits come out lowest first, and the loop runs once for 0.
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
        // Unsigned subtraction yields the magnitude even of -2147483648, which int32_t cannot
        // negate.
        return unsignedDecimal(uint32_t(0) - uint32_t(value));
    }
    return unsignedDecimal(uint32_t(value));
}

TextBuilder& TextBuilder::hex(uint32_t value, uint16_t digits) {
    // Digits above the requested count are dropped: hex(0x1AB, 2) gives AB.
    for (uint16_t d = digits; d > 0; --d)
        character("0123456789ABCDEF"[(value >> (4 * (d - 1))) & 15]);
    return *this;
}

}  // namespace formats
