// Placeholders until the text screen code lands.
#include "frame/entries.h"
#include "text/text.h"

// One byte and no cells, so readElement still advances and a writer's loop ends.
TextElement TextDecodeGlyph(FarPtr, uint16_t, bool&) { return TextElement{0, 1, 0}; }
uint8_t TextSkipCode(FarPtr& text, uint16_t& remaining) {
    text = farAdd(text, 1);
    // Needs remaining above 0, which skipElement checks first: 0 would wrap to 0xFFFF.
    remaining = uint16_t(remaining - 1);
    return 0;
}
uint16_t DrvTextWidth(uint16_t, FarPtr) { return 0; }
uint16_t DrvTextFit(uint16_t, FarPtr, uint16_t, FarPtr) { return 0; }
