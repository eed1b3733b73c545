// The text encoding: characters, and control codes of one to three bytes that open with a
// byte below 0x20. TextDecodeGlyph serves the writers, TextSkipCode the measures; both read
// an element from the same table and never read past the bytes that remain.
#include "hw/hw.h"
#include "text/text.h"

namespace {

enum class CodeKind : uint8_t {
    NOTHING,     // no cells, nothing shown
    ESCAPE,      // one cell, the glyph named by the second byte
    SUBSTITUTE,  // one cell of GLYPH_SUBSTITUTE
    PAIR,        // GLYPH_SUBSTITUTE in one cell when the second byte repeats the first, else two
};

struct CodeShape {
    uint8_t bytes;
    CodeKind kind;
};

constexpr uint8_t CONTROL_CODE_COUNT = 0x20;

constexpr CodeShape codeShape(uint8_t first) {
    if (first == 0x00) return {1, CodeKind::NOTHING};
    if (first == GLYPH_ESCAPE) return {2, CodeKind::ESCAPE};
    if (first <= 0x0F) return {2, CodeKind::SUBSTITUTE};
    if (first <= 0x17) return {3, CodeKind::PAIR};
    return {2, CodeKind::NOTHING};  // 0x18 to 0x1F: b1 is not interpreted
}

struct ControlCodeTable {
    CodeShape shapes[CONTROL_CODE_COUNT];
    constexpr ControlCodeTable() : shapes{} {
        for (uint8_t first = 0; first < CONTROL_CODE_COUNT; ++first)
            shapes[first] = codeShape(first);
    }
};

constinit const ControlCodeTable CONTROL_CODES{};

// A code cut short by the length (its bytes run past remaining) is taken as an element of
// no cells made of the bytes that remain: nothing past the length is read, the measures
// count nothing for it, and the writers paint nothing for it.
TextElement decodeElement(FarPtr text, uint16_t remaining, bool wantGlyph) {
    if (remaining == 0) return TextElement{0, 0, 0};
    const uint8_t first = hw::peekb(text);
    if (first >= CONTROL_CODE_COUNT) return TextElement{first, 1, 1};
    const CodeShape shape = CONTROL_CODES.shapes[first];
    if (shape.bytes > remaining) return TextElement{0, uint8_t(remaining), 0};
    switch (shape.kind) {
        case CodeKind::NOTHING:
            return TextElement{0, shape.bytes, 0};
        case CodeKind::ESCAPE: {
            if (!wantGlyph) return TextElement{0, shape.bytes, 1};
            const uint8_t second = hw::peekb(farAdd(text, 1));
            const uint16_t glyph =
                second < CONTROL_CODE_COUNT
                    ? uint16_t(second)
                    : uint16_t(EXTENDED_GLYPH_BASE + (second - CONTROL_CODE_COUNT));
            return TextElement{glyph, shape.bytes, 1};
        }
        case CodeKind::SUBSTITUTE:
            return TextElement{GLYPH_SUBSTITUTE, shape.bytes, 1};
        case CodeKind::PAIR: {
            const uint8_t second = hw::peekb(farAdd(text, 1));
            return TextElement{GLYPH_SUBSTITUTE, shape.bytes, uint8_t(second == first ? 1 : 2)};
        }
    }
    return TextElement{0, shape.bytes, 0};
}

}  // namespace

TextElement TextDecodeGlyph(FarPtr text, uint16_t remaining, bool& secondHalfPending) {
    const TextElement element = decodeElement(text, remaining, true);
    if (element.cells == 2) secondHalfPending = true;  // the writer lowers it, never the decoder
    return element;
}

uint8_t TextSkipCode(FarPtr& text, uint16_t& remaining) {
    const TextElement element = decodeElement(text, remaining, false);
    text = farAdd(text, element.bytes);
    remaining = uint16_t(remaining - element.bytes);
    return element.cells;
}
