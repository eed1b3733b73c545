// Reading encoded text element by element for the writers, never past its length.
#pragma once
#include <cstdint>

#include "hw/hw.h"
#include "text/text.h"

struct TextReader {
    FarPtr text;
    uint16_t remaining;
};

// Takes the next element. False when the text is used up, or when its last code is cut
// short by the length: such a code paints nothing and the bytes after the length stay unread.
inline bool readElement(TextReader& reader, TextElement& element, bool& secondHalfPending) {
    if (reader.remaining == 0) return false;
    const uint8_t first = hw::peekb(reader.text);
    if (first >= 0x20) {  // a character is its own glyph: the common case, taken here
        element = TextElement{first, 1, 1};
    } else {
        bool pending = secondHalfPending;
        element = TextDecodeGlyph(reader.text, reader.remaining, pending);
        if (element.bytes == 0 || element.bytes > reader.remaining) {
            reader.remaining = 0;
            return false;
        }
        secondHalfPending = pending;
    }
    reader.text = farAdd(reader.text, element.bytes);
    reader.remaining = uint16_t(reader.remaining - element.bytes);
    return true;
}

// Steps past the next element, as the field writer does with the text ahead of its field.
// False, and the text used up, when nothing is left or the last code is cut short.
inline bool skipElement(TextReader& reader, uint8_t& cells) {
    if (reader.remaining == 0) return false;
    FarPtr text = reader.text;
    uint16_t remaining = reader.remaining;
    cells = TextSkipCode(text, remaining);
    if (remaining >= reader.remaining) {  // a decoder that took nothing, or more than was left
        reader.remaining = 0;
        return false;
    }
    reader.text = text;
    reader.remaining = remaining;
    return true;
}
