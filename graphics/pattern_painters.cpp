// The pattern fill's destination side: GfxPatternPut and the three row painters. The fill
// picks one painter per call by how many video bytes a row touches, so the row loops make
// no further case analysis and every destination byte is written once.
#include "frame/driver_state.h"
#include "graphics/graphics.h"
#include "video/video.h"

namespace {

// The same for all three painters: source and destination move to the next row.
void advanceRow() {
    PatternVariables& pattern = drv.pattern;
    GfxPatternNextRow();
    uint8_t bank = 0;
    pattern.destRowBase = VidStepDown(pattern.destRowBase, LINE_BYTES, bank);
    pattern.destPointer.offset = pattern.destRowBase;
    pattern.rowsLeft = uint16_t(pattern.rowsLeft - 1);
}

// A group used as the mask of one whole destination byte.
void putWholeByte(uint8_t mask) {
    PatternVariables& pattern = drv.pattern;
    GfxMaskedWrite(pattern.destPointer.offset, mask, uint8_t(pattern.fillColor));
    pattern.destPointer.offset = uint16_t(pattern.destPointer.offset + 1);
}

}  // namespace

void GfxPatternPut(uint8_t group) {
    PatternVariables& pattern = drv.pattern;
    GfxMaskedWrite(pattern.destPointer.offset, uint8_t(group >> pattern.destBit),
                   uint8_t(pattern.fillColor));
    pattern.destBit = uint8_t((pattern.destBit + pattern.fetchCount) & 7);
    if (pattern.destBit == 0) {
        pattern.destPointer.offset = uint16_t(pattern.destPointer.offset + 1);
        if (pattern.destPointer.offset == 0) VidSelectBank(1);
    }
}

void GfxPatternNarrow() {
    PatternVariables& pattern = drv.pattern;
    do {
        pattern.fetchCount = uint8_t(pattern.fillWidth);
        GfxPatternPut(GfxPatternFetch());
        advanceRow();
        pattern.destBit = pattern.destStartBit;
    } while (pattern.rowsLeft != 0);
}

void GfxPatternPair() {
    PatternVariables& pattern = drv.pattern;
    do {
        pattern.destBit = pattern.destStartBit;
        pattern.widthLeft = pattern.fillWidth;
        // The first byte is filled to its end, which moves the pointer to the second.
        pattern.fetchCount = uint8_t(8 - pattern.destBit);
        pattern.widthLeft = uint16_t(pattern.widthLeft - pattern.fetchCount);
        GfxPatternPut(GfxPatternFetch());
        pattern.fetchCount = uint8_t(pattern.widthLeft);
        GfxPatternPut(GfxPatternFetch());
        advanceRow();
    } while (pattern.rowsLeft != 0);
}

void GfxPatternWide() {
    PatternVariables& pattern = drv.pattern;
    do {
        pattern.destBit = pattern.destStartBit;
        pattern.fetchCount = uint8_t(8 - pattern.destBit);
        putWholeByte(uint8_t(GfxPatternFetch() >> pattern.destBit));
        pattern.destBit = 0;
        pattern.widthLeft = uint16_t(pattern.fillWidth - pattern.fetchCount);
        pattern.fetchCount = 8;
        // More than eight pixels are left here, so the loop runs at least once.
        do {
            putWholeByte(GfxPatternFetch());
            pattern.widthLeft = uint16_t(pattern.widthLeft - 8);
        } while (pattern.widthLeft >= 8);
        if (pattern.widthLeft > 0) {
            pattern.fetchCount = uint8_t(pattern.widthLeft);
            putWholeByte(GfxPatternFetch());
        }
        advanceRow();
    } while (pattern.rowsLeft != 0);
}
