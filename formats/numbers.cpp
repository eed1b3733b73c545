/*
 * Converts number text in one pass, taking the sign, the optional prefix and then the digits, and
 * tests the range last.
 */
#include "formats/numbers.h"

namespace formats {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseNumber(const char* text, uint16_t length, int32_t minimum, int32_t maximum,
                 int32_t& value) {
    uint16_t i = 0;
    const bool negative = length > 0 && text[0] == '-';
    if (negative) i = 1;
    int32_t base = 10;
    if (length >= i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i = uint16_t(i + 2);
    }
    // Refuses empty text, a lone '-' and a bare "0x".
    if (i >= length) return false;
    // Held below 2^28, where every range is already passed, so that the sum stays in 32 bits.
    constexpr int32_t CEILING = 0x10000000;
    int32_t v = 0;
    for (; i < length; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0 || d >= base) return false;
        // The division guards the product: 26843545 * 10 + 9 is 268435459, three past the ceiling,
        // and the next line cuts it back.
        v = v > CEILING / base ? CEILING : v * base + d;
        if (v > CEILING) v = CEILING;
    }
    if (negative) v = -v;
    if (v < minimum || v > maximum) return false;
    value = v;
    return true;
}

}  // namespace formats
