// The DOS host's bookkeeping: its state, the rows of objects, blocks and files, the
// problems it finds, and what the rest of the program asks of the host.
#include "dos/dos.h"
#include "dos/host_state.h"
#include "hw/hw.h"
#include "hw/realmode/bios.h"

namespace dos {

namespace hostside {

// Holds the one HostState that the host's parts share, with the row lookups and text helpers that
// work on it. Objects, blocks and files live in fixed tables; a row outlives what it described,
// its live or open flag cleared, so a late or repeated give-back can still be recognised. Handles
// lead to rows, and rows to DOS segments, which objectAddress turns into far pointers. Slots hold
// handles rather than addresses, so they must be unbound when an object goes.
constinit HostState host{};

// A line is stored whole with its NUL or not at all: with 1500 of 1536 bytes used, 35 characters
// still fit and 36 are dropped.
void problem(const char* line) {
    uint16_t n = 0;
    while (line[n] != 0) ++n;
    if (host.problemBytes + n + 1 > PROBLEM_BYTES) return;
    for (uint16_t i = 0; i <= n; ++i) host.problems[host.problemBytes++] = line[i];
}

// Why a service failed, kept for the message of a failed open: the reason is written into
// the builder returned.
TextBuilder failure(uint16_t offset) {
    // The count lets a caller tell a fresh failure from an old one, since the text and offset of
    // the last failure stay in place.
    ++host.failures;
    host.failedOffset = offset;
    return TextBuilder(host.failure, sizeof host.failure);
}

TextBuilder& farPtrText(TextBuilder& out, FarPtr p) {
    return out.hex(p.segment, 4).character(':').hex(p.offset, 4);
}

TextBuilder& hexText(TextBuilder& out, uint32_t value) {
    // At least one digit, so 0 gives 0x0, and 0x1A3 stops at three. The limit of 8 is tested first
    // because a shift by 32 bits would be undefined.
    uint16_t digits = 1;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    return out.text("0x").hex(value, digits);
}

// ---- Far memory --------------------------------------------------------------------------

void readFarString(FarPtr at, uint16_t limit, char* out, uint16_t capacity) {
    uint16_t n = 0;
    // Stops at the NUL, after limit bytes, or with one byte of capacity left for the terminator; a
    // longer string is cut without notice.
    for (uint16_t i = 0; i < limit && n + 1 < capacity; ++i) {
        const uint8_t byte = hw::peekb(farAdd(at, i));
        if (byte == 0) break;
        out[n++] = char(byte);
    }
    out[n] = 0;
}

void writeFarBytes(FarPtr at, const char* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) hw::pokeb(farAdd(at, i), uint8_t(bytes[i]));
}

void clearFar(uint16_t segment, uint16_t count) {
    hw::realmode::fillFar(FarPtr{0, segment}, 0, count);
}

// ---- Objects and blocks ------------------------------------------------------------------

Object* findObject(uint32_t handle) {
    for (Object& object : host.objects)
        if (object.used && object.handle == handle) return &object;
    return nullptr;
}

namespace {

// A free row: never used, else one whose object is gone (so a long run of opens and closes
// reuses the rows of what it gave back).
Object* freeObjectRow() {
    for (Object& object : host.objects)
        if (!object.used) return &object;
    // Dead rows come second because they still let a double give-back be told from an unknown
    // handle.
    for (Object& object : host.objects)
        if (!object.live) return &object;
    return nullptr;
}

}  // namespace

// Rounds up to 16-byte paragraphs: 17 bytes take 2. Zero bytes still take 1, so an empty object
// has a segment of its own.
uint16_t paragraphsFor(uint32_t bytes) { return uint16_t(bytes == 0 ? 1 : (bytes + 15) / 16); }

Object* placeObject(uint16_t kind, uint16_t size, Handover handover, TextBuilder& why) {
    // The handle is used up even when placing fails, so no later object gets it.
    const uint32_t handle = host.nextHandle++;
    Object* row = freeObjectRow();
    if (row == nullptr) {
        why.text("the host's table of ").unsignedDecimal(MAX_OBJECTS).text(" live objects is full");
        return nullptr;
    }
    const uint16_t segment = allocateParagraphs(paragraphsFor(size));
    if (segment == 0) {
        why.text("DOS has no free block of ").unsignedDecimal(size).text(" bytes");
        return nullptr;
    }
    *row = Object{handle, kind, size, segment, handover, true, true};
    return row;
}

FarPtr objectAddress(uint32_t handle) {
    const Object* object = findObject(handle);
    if (object == nullptr || !object->live) return NULL_FAR_PTR;
    return FarPtr{0, object->segment};
}

// 0 stands for both an empty slot and a slot number out of range.
uint32_t slotHandle(uint16_t slot) { return slot < MAX_SLOTS ? host.slots[slot] : 0; }

void unbindSlots(uint32_t handle) {
    for (uint32_t& slot : host.slots)
        if (slot == handle) slot = 0;
}

Block* newBlockRow() {
    for (Block& block : host.blocks)
        if (!block.used) return &block;
    for (Block& block : host.blocks)
        if (!block.live) return &block;
    return nullptr;
}

File* findFile(uint32_t id) {
    for (File& file : host.files)
        if (file.open && file.id == id) return &file;
    return nullptr;
}

}  // namespace hostside

using namespace hostside;

uint32_t hostCreateObject(uint16_t kind, FarPtr bytes, uint16_t size, Handover handover, char* why,
                          uint16_t whyCapacity) {
    TextBuilder reason(why, whyCapacity);
    Object* object = placeObject(kind, size, handover, reason);
    if (object == nullptr) return 0;
    // The object starts at offset 0 of its segment, so a 16-bit size cannot run past the segment's
    // end.
    for (uint16_t i = 0; i < size; ++i)
        hw::pokeb(FarPtr{i, object->segment}, hw::peekb(farAdd(bytes, i)));
    return object->handle;
}

void hostDropObject(uint32_t handle) {
    Object* object = findObject(handle);
    if (object == nullptr || !object->live) return;
    freeSegment(object->segment);
    object->live = false;
    unbindSlots(handle);
}

FarPtr hostLatestBlock(uint32_t bytes) {
    const Block* latest = nullptr;
    // Compares order, not row position, because reused rows break the sequence.
    for (const Block& block : host.blocks)
        if (block.used && block.live && block.size >= bytes &&
            (latest == nullptr || block.order > latest->order))
            latest = &block;
    return latest == nullptr ? NULL_FAR_PTR : FarPtr{0, latest->segment};
}

uint16_t hostFailureCount() { return host.failures; }

// The text is the host's own buffer, which the next failure overwrites.
const char* hostLastFailure(uint16_t& offset) {
    offset = host.failedOffset;
    return host.failure;
}

}  // namespace dos
