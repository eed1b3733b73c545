// The DOS host's renderer behind HostRenderGraphic: the display list that graphicData of the
// parameter record points at, checked whole, then drawn item by item by far calls through the
// primitive pointers of the device object the host opened.
#include "dos/host_state.h"
#include "formats/display_list.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "hw/hw.h"

namespace dos::hostside {

namespace {

using formats::DL_PATTERN;
using formats::DL_PATTERN_AT;

// Draws a display list in two passes over the same bytes: the first checks opcodes, item lengths
// and pattern indexes, the second draws. Nothing is drawn from a list that fails, and the second
// pass relies on the first, having no checks of its own. Each item is an opcode byte followed by
// its argument words, which drawItem turns into one far call through the device object's primitive
// table.
uint16_t itemWords(uint8_t opcode) { return uint16_t(formats::displayItemWords(opcode)); }

uint32_t callPrimitive(FarPtr device, uint16_t slot, const uint16_t* words, uint16_t count) {
    // Entries are 4-byte far pointers, offset word first: slot 3 lies 12 bytes into the table.
    const FarPtr at = farAdd(device, uint16_t(DEVICE_PRIMITIVES + 4 * slot));
    const FarPtr primitive{hw::peekw(at), hw::peekw(farAdd(at, 2))};
    return farCall(primitive, words, count);
}

void drawItem(FarPtr device, uint8_t opcode, const uint16_t* w) {
    // Indexed by opcode, so the order of entries must follow the opcode numbers.
    static constexpr uint16_t SLOTS[] = {primitive_slot::GfxNop, primitive_slot::GfxFillSpan,
                                         primitive_slot::GfxFillRect, primitive_slot::GfxDrawLine,
                                         primitive_slot::GfxDrawVLine};
    if (opcode != DL_PATTERN && opcode != DL_PATTERN_AT) {
        callPrimitive(device, SLOTS[opcode], w, itemWords(opcode));
        return;
    }
    // A pattern item: the device's record by index, its start written first when given.
    const FarPtr record =
        farAdd(device, uint16_t(DEVICE_PATTERN_RECORDS + PATTERN_RECORD_BYTES * w[0]));
    if (opcode == DL_PATTERN_AT) {
        // This changes the device's own record, not a copy, and must come before the call that is
        // handed the record's address.
        hw::pokew(farAdd(record, PATTERN_START_ROW), w[6]);
        hw::pokew(farAdd(record, PATTERN_START_COLUMN), w[7]);
    }
    // The index w[0] is replaced by the record's far pointer, segment before offset, the order in
    // which Words::farPtr reads one.
    const uint16_t words[7] = {w[1], w[2], w[3], w[4], record.segment, record.offset, w[5]};
    callPrimitive(device, primitive_slot::GfxPatternFill, words, 7);
}

}  // namespace

uint32_t renderGraphicService(const Words& w) {
    // A wrong device is only noted as a problem; the list is still handled.
    checkDevice(int16_t(w[0]), "HostRenderGraphic");
    const FarPtr params = w.farPtr(1);
    const FarPtr list{hw::peekw(farAdd(params, RECORD_GRAPHIC_DATA)),
                      hw::peekw(farAdd(params, RECORD_GRAPHIC_DATA + 2))};
    const FarPtr device = objectAddress(host.openedDeviceObject);
    if (isNull(device)) return HOST_RENDER_BAD_LIST;
    // The leading word counts the bytes after itself, so a count of 0 gives end 2 and an empty
    // list succeeds.
    const uint32_t end = 2 + uint32_t(hw::peekw(list));
    for (uint32_t at = 2; at < end;) {
        const uint8_t opcode = hw::peekb(farAdd(list, uint16_t(at)));
        if (opcode >= formats::DL_OPCODE_COUNT) return HOST_RENDER_BAD_LIST;
        // An item may end exactly at end: four words at offset 2 take 9 bytes and need end to be
        // at least 11.
        if (at + 1 + 2 * uint32_t(itemWords(opcode)) > end) return HOST_RENDER_BAD_LIST;
        const bool pattern = opcode == DL_PATTERN || opcode == DL_PATTERN_AT;
        if (pattern && hw::peekw(farAdd(list, uint16_t(at + 1))) >= MAX_PATTERNS)
            return HOST_RENDER_BAD_LIST;
        at += 1 + 2 * uint32_t(itemWords(opcode));
    }
    for (uint32_t at = 2; at < end;) {
        const uint8_t opcode = hw::peekb(farAdd(list, uint16_t(at)));
        // Eight words are needed by the pattern item with a start, whose last is w[7].
        uint16_t words[8];
        for (uint16_t i = 0; i < itemWords(opcode); ++i)
            words[i] = hw::peekw(farAdd(list, uint16_t(at + 1 + 2 * i)));
        drawItem(device, opcode, words);
        at += 1 + 2 * uint32_t(itemWords(opcode));
    }
    return 0;
}

}  // namespace dos::hostside
