// vgacell.h against the driver's own definitions: every slot, argument count, service offset,
// status code, tag and layout constant the header gives a C host is the one the driver uses.
#include "vgacell.h"

#include "config/config.h"
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "host/host_services.h"
#include "text/text.h"

// Every entry's slot is bounds-checked before it is used as an index into HEADER_ENTRIES further
// down. The list macro calls its argument once per entry with a slot, a name and a word count;
// this expansion reads just the slot.
#define VC_AGREES_SLOT(slot, name, words) static_assert(slot < VC_ENTRY_COUNT);
VGACELL_DRIVER_ENTRIES(VC_AGREES_SLOT)

// Slot and argument words of each entry, in the order of the driver's list.
constexpr int HEADER_ENTRIES[][2] = {
    {VC_SLOT_GET_INFO, VC_WORDS_GET_INFO},
    {VC_SLOT_OPEN, VC_WORDS_OPEN},
    {VC_SLOT_CLOSE, VC_WORDS_CLOSE},
    {VC_SLOT_INVALIDATE_BLANKS, VC_WORDS_INVALIDATE_BLANKS},
    {VC_SLOT_REPORT_TWO, VC_WORDS_REPORT_TWO},
    {VC_SLOT_SET_POSITION, VC_WORDS_SET_POSITION},
    {VC_SLOT_WRITE_TEXT, VC_WORDS_WRITE_TEXT},
    {VC_SLOT_WRITE_FIELD, VC_WORDS_WRITE_FIELD},
    {VC_SLOT_SET_BACKGROUND, VC_WORDS_SET_BACKGROUND},
    {VC_SLOT_FILL_BLANK, VC_WORDS_FILL_BLANK},
    {VC_SLOT_ERASE, VC_WORDS_ERASE},
    {VC_SLOT_MOVE_BLOCK, VC_WORDS_MOVE_BLOCK},
    {VC_SLOT_TEXT_WIDTH, VC_WORDS_TEXT_WIDTH},
    {VC_SLOT_TEXT_FIT, VC_WORDS_TEXT_FIT},
    {VC_SLOT_CURSOR_OFF, VC_WORDS_CURSOR_OFF},
    {VC_SLOT_CURSOR_ON, VC_WORDS_CURSOR_ON},
    {VC_SLOT_CURSOR_SHAPE, VC_WORDS_CURSOR_SHAPE},
    {VC_SLOT_DRAW_GRAPHIC, VC_WORDS_DRAW_GRAPHIC},
    {VC_SLOT_RELAY_68, VC_WORDS_RELAY_68},
    {VC_SLOT_SET_POSITION_2, VC_WORDS_SET_POSITION},
    {VC_SLOT_RELAY_64, VC_WORDS_RELAY_64},
    {VC_SLOT_RETURN_ZERO, VC_WORDS_RETURN_ZERO},
    {VC_SLOT_NOP, VC_WORDS_NOP},
    {VC_SLOT_SET_RELAY_CONTEXT, VC_WORDS_SET_RELAY_CONTEXT},
    {VC_SLOT_RELAY_6C, VC_WORDS_RELAY_6C},
    {VC_SLOT_NOP_2, VC_WORDS_NOP_2},
};
// The row number is the driver's slot and the row's contents are the header's constants, so a
// wrong constant and a row out of place both stop the build. For slot 3 the row must be the
// fourth, its first value must be 3 and its second the word count from the driver's list. A slot
// past the last row, 25, does not compile either, because an array cannot be read out of bounds in
// a constant expression. The stringized name tells which entry failed.
#define VC_AGREES_ENTRY(slot, name, words)                              \
    static_assert(HEADER_ENTRIES[slot][0] == slot, #name ": its slot"); \
    static_assert(HEADER_ENTRIES[slot][1] == words, #name ": its words");
// The two SET_POSITION slots share VC_WORDS_SET_POSITION, so this expansion also requires the
// driver to list the same word count for both.
VGACELL_DRIVER_ENTRIES(VC_AGREES_ENTRY)
static_assert(VC_ENTRY_COUNT == ENTRY_COUNT && VC_PRIMITIVE_COUNT == PRIMITIVE_COUNT);
// The offset is compared as a number, so moving the word in the driver without changing the header
// stops the build.
static_assert(VC_DATA_SEGMENT_WORD == DATA_SEGMENT_WORD_OFFSET);
// The image head is the entry table plus 2 bytes, room for one 16-bit word, so a longer entry
// table must lengthen the header's figure too.
static_assert(VC_IMAGE_HEAD_BYTES == ENTRY_TABLE_BYTES + 2);
// Primitives get a range check on their slots here; the literals below pin the six header
// constants to 0 through 5, so reordering them is a deliberate edit in two places.
#define VC_AGREES_PRIMITIVE(slot, name, words) static_assert(slot < VC_PRIMITIVE_COUNT);
VGACELL_PRIMITIVES(VC_AGREES_PRIMITIVE)
static_assert(VC_PRIM_FILL_SPAN == 0 && VC_PRIM_FILL_RECT == 1 && VC_PRIM_DRAW_LINE == 2 &&
              VC_PRIM_DRAW_VLINE == 3 && VC_PRIM_PATTERN_FILL == 4 && VC_PRIM_NOP == 5);

// These are byte offsets into the host's services table. An offset that differed would make the
// driver fetch a procedure address from another part of the table, so every pair must match, and
// the table's total size with them. A new service needs a pair here and a word count check below.
static_assert(VC_SVC_ALLOC_OBJECT == HOST_ALLOC_OBJECT && VC_SVC_FREE_OBJECT == HOST_FREE_OBJECT &&
              VC_SVC_ALLOC_MEM == HOST_ALLOC_MEM && VC_SVC_FREE_MEM == HOST_FREE_MEM &&
              VC_SVC_BIND_SLOT == HOST_BIND_SLOT && VC_SVC_SLOT_ADDRESS == HOST_SLOT_ADDRESS &&
              VC_SVC_RESOLVE_FILE == HOST_RESOLVE_FILE && VC_SVC_READ_FILE == HOST_READ_FILE &&
              VC_SVC_CLOSE_FILE == HOST_CLOSE_FILE && VC_SVC_OPEN_DEVICE == HOST_OPEN_DEVICE &&
              VC_SVC_BEGIN_GRAPHIC == HOST_BEGIN_GRAPHIC &&
              VC_SVC_RENDER_GRAPHIC == HOST_RENDER_GRAPHIC &&
              VC_SVC_CLOSE_DEVICE == HOST_CLOSE_DEVICE && VC_SVC_GFX_64 == HOST_GFX_64 &&
              VC_SVC_GFX_68 == HOST_GFX_68 && VC_SVC_GFX_6C == HOST_GFX_6C &&
              VC_SVC_MAP_SEGMENT == HOST_MAP_SEGMENT && VC_SVC_OPEN_FILE == HOST_OPEN_FILE &&
              VC_SVC_UNMAP_SEGMENT == HOST_UNMAP_SEGMENT &&
              VC_SERVICES_BYTES == HOST_SERVICES_BYTES);
// A host that sizes its path buffer from the header gets the same length as the driver's own font
// path.
static_assert(VC_RESOURCE_SLOT == RESOURCE_SLOT && VC_DEVICE_SLOT == DEVICE_SLOT &&
              VC_PATH_BYTES == FONT_PATH_BYTES);

// Each service's argument words, from the parameters of the driver's call wrapper.
template <typename Result, typename... Args>
constexpr int serviceWords(Result (*)(Args...)) {
    // The leading 0 gives the fold a value for a wrapper without parameters. Each parameter adds
    // its size in 16-bit words: a uint16_t adds 1 and a four-byte far pointer adds 2, so a wrapper
    // taking both counts 3. The division drops a remainder, so a one-byte parameter would add 0;
    // wrappers have to declare parameters at word width or wider for the count to hold. The result
    // type is not counted.
    return (0 + ... + int(sizeof(Args) / 2));
}
// The wrappers are passed for their types alone and none is called. There is one line for each of
// the 19 service offsets compared above, so changing a wrapper's parameters stops the build until
// the header's count follows.
static_assert(serviceWords(&HostAllocObject) == VC_SVC_WORDS_ALLOC_OBJECT);
static_assert(serviceWords(&HostFreeObject) == VC_SVC_WORDS_FREE_OBJECT);
static_assert(serviceWords(&HostAllocMem) == VC_SVC_WORDS_ALLOC_MEM);
static_assert(serviceWords(&HostFreeMem) == VC_SVC_WORDS_FREE_MEM);
static_assert(serviceWords(&HostBindSlot) == VC_SVC_WORDS_BIND_SLOT);
static_assert(serviceWords(&HostSlotAddress) == VC_SVC_WORDS_SLOT_ADDRESS);
static_assert(serviceWords(&HostResolveFile) == VC_SVC_WORDS_RESOLVE_FILE);
static_assert(serviceWords(&HostReadFile) == VC_SVC_WORDS_READ_FILE);
static_assert(serviceWords(&HostCloseFile) == VC_SVC_WORDS_CLOSE_FILE);
static_assert(serviceWords(&HostOpenDevice) == VC_SVC_WORDS_OPEN_DEVICE);
static_assert(serviceWords(&HostBeginGraphic) == VC_SVC_WORDS_BEGIN_GRAPHIC);
static_assert(serviceWords(&HostRenderGraphic) == VC_SVC_WORDS_RENDER_GRAPHIC);
static_assert(serviceWords(&HostCloseDevice) == VC_SVC_WORDS_CLOSE_DEVICE);
static_assert(serviceWords(&HostGfx64) == VC_SVC_WORDS_GFX_64);
static_assert(serviceWords(&HostGfx68) == VC_SVC_WORDS_GFX_68);
static_assert(serviceWords(&HostGfx6C) == VC_SVC_WORDS_GFX_6C);
static_assert(serviceWords(&HostMapSegment) == VC_SVC_WORDS_MAP_SEGMENT);
static_assert(serviceWords(&HostOpenFile) == VC_SVC_WORDS_OPEN_FILE);
static_assert(serviceWords(&HostUnmapSegment) == VC_SVC_WORDS_UNMAP_SEGMENT);

// A host tells failures apart by comparing the driver's return value with these names, so a
// renumbered code would be misread without any other sign.
static_assert(VC_ERR_NO_HANDLE == CFG_ERR_NO_HANDLE && VC_ERR_NO_MEMORY == CFG_ERR_NO_MEMORY &&
              VC_ERR_ALREADY_OPEN == CFG_ERR_ALREADY_OPEN && VC_ERR_NOT_OPEN == CFG_ERR_NOT_OPEN &&
              VC_ERR_NO_CHUNK == CFG_ERR_NO_CHUNK && VC_ERR_BAD_QUERY == CFG_ERR_BAD_QUERY &&
              VC_ERR_BAD_VERSION == CFG_ERR_BAD_VERSION);

// The sizes also catch padding: if the compiler widened either header struct, sizeof would exceed
// the byte count the driver uses for it.
static_assert(VC_CONFIG_VERSION == CONFIG_VERSION &&
              sizeof(VcConfigHeader) == CONFIG_HEADER_BYTES &&
              sizeof(VcChunkHeader) == CHUNK_HEADER_BYTES);
// A chunk written with a tag the driver does not know would count as absent; the open tests show a
// missing font or palette chunk ending the open with status 5.
static_assert(VC_TAG_INFO == TAG_INFO && VC_TAG_PALETTE == TAG_PALETTE && VC_TAG_FONT == TAG_FONT &&
              VC_TAG_FG_COLORS == TAG_FG_COLORS && VC_TAG_BG_COLORS == TAG_BG_COLORS &&
              VC_TAG_DEVICE == TAG_DEVICE && VC_TAG_MODE_ALT == TAG_MODE_ALT &&
              VC_TAG_MODE_MAIN == TAG_MODE_MAIN && VC_TAG_AUX_PAIRS == TAG_AUX_PAIRS &&
              VC_TAG_AUX_TABLE == TAG_AUX_TABLE && VC_TAG_DEVICE_BYTES == TAG_DEVICE_BYTES &&
              VC_TAG_DEVICE_ENTRIES == TAG_DEVICE_ENTRIES && VC_TAG_PATTERNS == TAG_PATTERNS &&
              VC_TAG_END == TAG_END);

// Equal sizes would not reveal fields that had changed places, so the position of deviceEntrySize
// is compared as well.
static_assert(sizeof(VcScreenInfo) == SCREEN_INFO_BYTES &&
              offsetof(VcScreenInfo, deviceEntrySize) == offsetof(ScreenInfo, deviceEntrySize));
// Both sides are structs here, so moving one of the four named fields in either of them breaks the
// match.
static_assert(sizeof(VcFontChunk) == FONT_DESCRIPTOR_BYTES &&
              offsetof(VcFontChunk, glyphCount) == offsetof(FontDescriptor, glyphCount) &&
              offsetof(VcFontChunk, glyphHeight) == offsetof(FontDescriptor, glyphHeight) &&
              offsetof(VcFontChunk, glyphs) == offsetof(FontDescriptor, glyphs) &&
              offsetof(VcFontChunk, fontFile) == offsetof(FontDescriptor, fontFile));
// The driver's side of this layout is a set of byte offsets, not a struct, so each offset is
// matched with offsetof on the header's field.
static_assert(sizeof(VcDeviceObject) == DEVICE_OBJECT_BYTES &&
              VC_DEVICE_OBJECT_KIND == DEVICE_OBJECT_KIND &&
              offsetof(VcDeviceObject, patterns) == DEVICE_PATTERN_RECORDS &&
              offsetof(VcDeviceObject, byteTableLength) == DEVICE_BYTE_TABLE_LENGTH &&
              offsetof(VcDeviceObject, byteTable) == DEVICE_BYTE_TABLE &&
              offsetof(VcDeviceObject, entryCount) == DEVICE_ENTRY_COUNT &&
              offsetof(VcDeviceObject, entryTable) == DEVICE_ENTRY_TABLE &&
              offsetof(VcDeviceObject, primitives) == DEVICE_PRIMITIVES);
// Same method as for the device object: the driver's byte offsets against the header's fields,
// with the record size checked because it fixes where a following record starts.
static_assert(sizeof(VcPatternRecord) == PATTERN_RECORD_BYTES &&
              offsetof(VcPatternRecord, height) == PATTERN_HEIGHT &&
              offsetof(VcPatternRecord, width) == PATTERN_WIDTH &&
              offsetof(VcPatternRecord, bits) == PATTERN_BITS &&
              offsetof(VcPatternRecord, startRow) == PATTERN_START_ROW &&
              offsetof(VcPatternRecord, startColumn) == PATTERN_START_COLUMN);
static_assert(VC_MAX_PATTERNS == MAX_PATTERNS && VC_DEVICE_ENTRY_BYTES == DEVICE_ENTRY_BYTES &&
              sizeof(VcPatternsHead) == PATTERN_HEAD_BYTES);
// The offset fixes where the parameters begin and the size where they end, so the two together pin
// the whole block.
static_assert(VC_GRAPHIC_PARAMS_OFFSET == GRAPHIC_PARAMS_OFFSET &&
              sizeof(VcGraphicParams) == GRAPHIC_PARAMS_BYTES);
// After an open the glyphs start CELL_AREA_BYTES into the cell block, so this figure places the
// font as well as bounding the cells.
static_assert(VC_CELL_AREA_BYTES == CELL_AREA_BYTES && VC_MAX_GLYPH_BYTES == MAX_GLYPH_BYTES);
