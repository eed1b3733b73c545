// The one number grammar of session files, display lists and replay operations: an optional
// '-', then decimal digits or 0x (0X) and hexadecimal digits. A leading zero is decimal: 010
// is ten. No '+', no blanks, no suffix. Freestanding.
#pragma once
#include <cstdint>

namespace formats {

// The number the text spells, when it spells one from minimum to maximum.
bool parseNumber(const char* text, uint16_t length, int32_t minimum, int32_t maximum,
                 int32_t& value);

// One hexadecimal digit's value, or -1.
int hexDigit(char c);

}  // namespace formats
