// The bench's display lists in bytes and the renderer that draws them through
// the device's primitive pointers.
#include "sim/renderer.h"

#include <algorithm>

#include "frame/entries.h"
#include "graphics/graphics.h"
#include "sim/address_space.h"
#include "sim/far_gates.h"
#include "sim/host_model.h"

namespace sim {

namespace {

// Builds display lists, splits them into items and draws them. A list is a count word and then
// items, each an opcode byte with its parameter words, low byte first. DisplayListWriter and
// parseDisplayList produce these bytes; Renderer::render copies a list out of the emulated memory
// and has readList check all of it before drawItem makes the first far call. A refused list
// therefore draws nothing. Each render overwrites the last* fields, so a caller looks at them
// before the next one.
uint16_t wordAt(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

void appendWord(std::vector<uint8_t>& bytes, uint16_t word) {
    bytes.push_back(uint8_t(word));
    bytes.push_back(uint8_t(word >> 8));
}

}  // namespace

// The number of words is not checked here: it must be what displayItemWords gives for the opcode,
// or the decoder takes parameter bytes for the next opcode.
DisplayListWriter& DisplayListWriter::item(uint8_t opcode, std::vector<uint16_t> words) {
    items_.push_back(opcode);
    for (uint16_t word : words) appendWord(items_, word);
    return *this;
}

// Negative coordinates are kept as 16-bit two's complement, so x = -1 is stored as 0xFFFF. The
// item takes 9 bytes: the opcode and four words.
DisplayListWriter& DisplayListWriter::span(int x, int y, int width, int colour) {
    return item(DL_SPAN, {uint16_t(x), uint16_t(y), uint16_t(width), uint16_t(colour)});
}
DisplayListWriter& DisplayListWriter::rect(int x, int y, int width, int height, int colour) {
    return item(DL_RECT,
                {uint16_t(x), uint16_t(y), uint16_t(width), uint16_t(height), uint16_t(colour)});
}
DisplayListWriter& DisplayListWriter::line(int x1, int y1, int x2, int y2, int colour) {
    return item(DL_LINE,
                {uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2), uint16_t(colour)});
}
DisplayListWriter& DisplayListWriter::vline(int x, int y, int length, int colour) {
    return item(DL_VLINE, {uint16_t(x), uint16_t(y), uint16_t(length), uint16_t(colour)});
}
DisplayListWriter& DisplayListWriter::pattern(int index, int x, int y, int width, int height,
                                              int colour) {
    return item(DL_PATTERN, {uint16_t(index), uint16_t(x), uint16_t(y), uint16_t(width),
                             uint16_t(height), uint16_t(colour)});
}
// The two start words come last, so words 0 to 5 mean the same as in a plain pattern item and
// drawItem can treat both alike.
DisplayListWriter& DisplayListWriter::patternAt(int index, int x, int y, int width, int height,
                                                int colour, int startRow, int startColumn) {
    return item(DL_PATTERN_AT,
                {uint16_t(index), uint16_t(x), uint16_t(y), uint16_t(width), uint16_t(height),
                 uint16_t(colour), uint16_t(startRow), uint16_t(startColumn)});
}
DisplayListWriter& DisplayListWriter::nop() { return item(DL_NOP, {}); }

// The count leaves out its own two bytes. A writer without items gives 00 00, which decodes as an
// empty list; 300 item bytes give 2C 01.
std::vector<uint8_t> DisplayListWriter::bytes() const {
    std::vector<uint8_t> list(2 + items_.size());
    list[0] = uint8_t(items_.size());
    list[1] = uint8_t(items_.size() >> 8);
    std::copy(items_.begin(), items_.end(), list.begin() + 2);
    return list;
}

// Bytes after the counted end are ignored. On failure items keeps those decoded before the bad
// one, so the result must be checked first. Example: a count of 9 and one span give end = 11; the
// item starts at 2, takes 1 + 8 bytes and brings at to 11, which ends the loop.
bool decodeDisplayList(const std::vector<uint8_t>& bytes, std::vector<DisplayItem>& items,
                       std::string& error) {
    items.clear();
    if (bytes.size() < 2) {
        error = "expected the item byte count, found " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    const size_t end = 2 + size_t(wordAt(bytes, 0));
    if (end > bytes.size()) {
        error = "the item byte count " + std::to_string(end - 2) + " runs past the list's " +
                std::to_string(bytes.size() - 2) + " bytes";
        return false;
    }
    for (size_t at = 2; at < end;) {
        const int words = displayItemWords(bytes[at]);
        const std::string where =
            "item " + std::to_string(items.size() + 1) + " at byte " + std::to_string(at);
        // This test has to come before the size check, where a negative count cast to size_t would
        // become huge.
        if (words < 0) {
            error = where + ": expected an opcode 0 to 6, found " + std::to_string(bytes[at]);
            return false;
        }
        // The limit is the counted end and not the vector's size, so an item cannot take its words
        // from bytes behind the list.
        if (at + 1 + 2 * size_t(words) > end) {
            error = where + ": expected " + std::to_string(words) + " words, the list ends first";
            return false;
        }
        DisplayItem item{bytes[at], {}};
        for (int i = 0; i < words; ++i) item.words.push_back(wordAt(bytes, at + 1 + 2 * size_t(i)));
        items.push_back(item);
        at += 1 + 2 * size_t(words);
    }
    return true;
}

bool parseDisplayList(const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
    // No list is longer than the count word lets it be, nor than its text could spell.
    std::vector<uint8_t> list(std::min(text.size(), DL_MAX_ITEM_BYTES) + 2 +
                              formats::DL_MAX_ITEM_WORDS * 2);
    size_t used = 0;
    char message[1024];
    if (!formats::parseDisplayListText(text.data(), text.size(), list.data(), list.size(), used,
                                       message, sizeof message)) {
        error = message;
        return false;
    }
    list.resize(used);
    // The caller's vector is replaced only after a successful parse; on failure it keeps what it
    // had.
    bytes = std::move(list);
    return true;
}

}  // namespace sim

// ---- The renderer ------------------------------------------------------------------------

namespace sim {

namespace {

constexpr uint16_t RECORD_BYTES = 12;  // the parameter record
// Two words at offsets 8 and 10, the last four bytes of the record, form the far pointer to the
// list.
constexpr uint16_t GRAPHIC_DATA = 8;   // graphicData within it

}  // namespace

// Both references are kept, so the memory and the gates must outlive the renderer.
Renderer::Renderer(AddressSpace& memory, FarGates& gates) : memory_(memory), gates_(gates) {}

void Renderer::install(HostModel& host) {
    // The lambda holds this object's address; a copy of the renderer would not be the one the host
    // calls.
    host.renderer = [this](HostModel& model, int16_t device, FarPtr params) {
        return render(model, device, params);
    };
}

// The device number is ignored: the drawing goes to the object the host has open. Its address is
// fetched once per render and used for all items, so the object must not move while they are
// drawn.
uint16_t Renderer::render(HostModel& host, int16_t, FarPtr params) {
    ++renders;
    lastParams = params;
    lastRecord = memory_.hostReadBytes(linearAddress(params), RECORD_BYTES);
    lastItems.clear();
    lastError.clear();
    const FarPtr list{memory_.hostReadWord(linearAddress(params) + GRAPHIC_DATA),
                      memory_.hostReadWord(linearAddress(params) + GRAPHIC_DATA + 2)};
    // The object may have moved since the device was opened: ask where it is now.
    const FarPtr device = host.objectAddress(host.openedDeviceObject);
    uint16_t outcome = result;
    std::vector<DisplayItem> items;
    if (isNull(device)) {
        lastError = "no device object is open";
        outcome = RENDER_BAD_LIST;
    } else if (!readList(list, items)) {
        outcome = RENDER_BAD_LIST;
    } else {
        for (const DisplayItem& item : items) {
            drawItem(device, item);
            // Added after the far call returns, so during a call lastItems holds just the finished
            // items.
            lastItems.push_back(item);
        }
    }
    // Done last, when the list pointer has long been read, and also when the list was refused.
    if (recordRewrite)
        memory_.hostWriteBytes(linearAddress(params),
                               std::vector<uint8_t>(recordRewrite->begin(), recordRewrite->end()));
    return outcome;
}

// The count is read first so that the copy is exactly as long as the list claims: a count of 9
// copies 11 bytes. Addresses are linear here, so a list may run past the end of its segment.
bool Renderer::readList(FarPtr list, std::vector<DisplayItem>& items) {
    const uint32_t start = linearAddress(list);
    const uint16_t itemBytes = memory_.hostReadWord(start);
    const std::vector<uint8_t> bytes = memory_.hostReadBytes(start, 2u + itemBytes);
    std::string error;
    if (decodeDisplayList(bytes, items, error)) {
        for (size_t i = 0; i < items.size(); ++i) {
            const bool pattern = items[i].opcode == DL_PATTERN || items[i].opcode == DL_PATTERN_AT;
            // The index is multiplied into an address within the device object by drawItem, so one
            // out of range has to be caught before drawing starts.
            if (pattern && items[i].words[0] >= MAX_PATTERNS) {
                error = "item " + std::to_string(i + 1) +
                        ": expected a pattern index 0 to 11, found " +
                        std::to_string(items[i].words[0]);
                break;
            }
        }
        // A successful decode leaves error empty, so text here can come only from the pattern
        // check.
        if (error.empty()) return true;
    }
    lastError = "display list at " + std::to_string(list.segment) + ":" +
                std::to_string(list.offset) + ": " + error;
    return false;
}

// Relies on readList for the word counts and pattern indices. The simple primitives take their
// words in list order.
void Renderer::drawItem(FarPtr device, const DisplayItem& item) {
    const std::vector<uint16_t>& w = item.words;
    switch (item.opcode) {
        case DL_NOP:
            callPrimitive(device, primitive_slot::GfxNop, {});
            return;
        case DL_SPAN:
            callPrimitive(device, primitive_slot::GfxFillSpan, w);
            return;
        case DL_RECT:
            callPrimitive(device, primitive_slot::GfxFillRect, w);
            return;
        case DL_LINE:
            callPrimitive(device, primitive_slot::GfxDrawLine, w);
            return;
        case DL_VLINE:
            callPrimitive(device, primitive_slot::GfxDrawVLine, w);
            return;
        default:
            break;
    }
    // A pattern item: the record of the device by index, its start written first when given.
    const FarPtr record =
        farAdd(device, uint16_t(DEVICE_PATTERN_RECORDS + PATTERN_RECORD_BYTES * w[0]));
    // The start stays in the device's record after the call, so a later DL_PATTERN item with the
    // same index begins from whatever the record holds by then.
    if (item.opcode == DL_PATTERN_AT) {
        memory_.hostWriteWord(linearAddress(record) + PATTERN_START_ROW, w[6]);
        memory_.hostWriteWord(linearAddress(record) + PATTERN_START_COLUMN, w[7]);
    }
    // The index gives way to the record's address, placed before the colour: list words 2, 10, 20,
    // 30, 40, 5 are passed as 10, 20, 30, 40, segment, offset, 5.
    callPrimitive(device, primitive_slot::GfxPatternFill,
                  {w[1], w[2], w[3], w[4], record.segment, record.offset, w[5]});
}

// Pointers take 4 bytes each, so slot 3 lies 12 bytes into the table. The pointer is read anew for
// each call, so one replaced between two items takes effect at once.
uint32_t Renderer::callPrimitive(FarPtr device, int slot, const std::vector<uint16_t>& words) {
    const uint32_t at = linearAddress(device) + DEVICE_PRIMITIVES + 4u * uint32_t(slot);
    const FarPtr primitive{memory_.hostReadWord(at), memory_.hostReadWord(at + 2)};
    return gates_.call(primitive, std::span<const uint16_t>(words.data(), words.size()));
}

}  // namespace sim
