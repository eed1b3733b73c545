// The bench's display lists (formats/display_list.h gives their bytes and text form) and the
// renderer that draws them through the device's primitive pointers.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/display_list.h"
#include "hw/far_ptr.h"

namespace sim {

class AddressSpace;
class FarGates;
class HostModel;

using formats::displayItemWords;
using formats::DL_LINE;
using formats::DL_MAX_ITEM_BYTES;
using formats::DL_NOP;
using formats::DL_OPCODE_COUNT;
using formats::DL_PATTERN;
using formats::DL_PATTERN_AT;
using formats::DL_RECT;
using formats::DL_SPAN;
using formats::DL_VLINE;

// The renderer's result for a list it cannot read; it then draws nothing.
constexpr uint16_t RENDER_BAD_LIST = 0xFFFF;
struct DisplayItem {
    uint8_t opcode = DL_NOP;
    std::vector<uint16_t> words;
};

// Appends items to a list under construction, as the text form would write them.
class DisplayListWriter {
   public:
    DisplayListWriter& item(uint8_t opcode, std::vector<uint16_t> words);
    DisplayListWriter& span(int x, int y, int width, int colour);
    DisplayListWriter& rect(int x, int y, int width, int height, int colour);
    DisplayListWriter& line(int x1, int y1, int x2, int y2, int colour);
    DisplayListWriter& vline(int x, int y, int length, int colour);
    DisplayListWriter& pattern(int index, int x, int y, int width, int height, int colour);
    DisplayListWriter& patternAt(int index, int x, int y, int width, int height, int colour,
                                 int startRow, int startColumn);
    DisplayListWriter& nop();
    size_t itemBytes() const { return items_.size(); }
    // The whole list: the item byte count, then the items. Beyond DL_MAX_ITEM_BYTES the count
    // cannot say how many there are: such a writer makes no list (parseDisplayList refuses it).
    std::vector<uint8_t> bytes() const;

   private:
    std::vector<uint8_t> items_;
};

// Splits the items of a whole list (with its count word); false with a message naming the
// item and what was expected when it is cut short or holds an unknown opcode.
bool decodeDisplayList(const std::vector<uint8_t>& bytes, std::vector<DisplayItem>& items,
                       std::string& error);

// The text form to bytes (formats::parseDisplayListText).
// error: "item N ('TEXT'): expected ...".
bool parseDisplayList(const std::string& text, std::vector<uint8_t>& bytes, std::string& error);

// The renderer behind HostRenderGraphic: reads the display list that graphicData of the
// parameter record points at and draws each item by a far call through the primitive
// pointers of the device object the host opened, as a renderer on DOS would.
class Renderer {
   public:
    Renderer(AddressSpace& memory, FarGates& gates);

    // Becomes the host's renderer; it must outlive the host's use of it.
    void install(HostModel& host);
    uint16_t render(HostModel& host, int16_t device, FarPtr params);

    // For tests: the result to return after drawing (0 by default), and 12 bytes to write
    // over the parameter record the renderer received before it returns.
    uint16_t result = 0;
    std::optional<std::array<uint8_t, 12>> recordRewrite;

    // What the last render saw and did.
    FarPtr lastParams = NULL_FAR_PTR;
    std::vector<uint8_t> lastRecord;     // the 12 bytes as received
    std::vector<DisplayItem> lastItems;  // the items drawn, in order
    std::string lastError;               // why the list was refused (nothing drawn), when it was
    uint64_t renders = 0;

   private:
    bool readList(FarPtr list, std::vector<DisplayItem>& items);
    void drawItem(FarPtr device, const DisplayItem& item);
    uint32_t callPrimitive(FarPtr device, int slot, const std::vector<uint16_t>& words);

    AddressSpace& memory_;
    FarGates& gates_;
};

}  // namespace sim
