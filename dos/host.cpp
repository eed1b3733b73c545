/*
 * Answers the service calls of a far-called driver, through a table of far pointers that
 * hostInstall fills with the stubs' addresses. A handler wraps the stacked words, runs the service
 * function and then logs the call with its result. The services share one HostState: rows for
 * objects, blocks and files, slot bindings, window and device flags, and two records of trouble. A
 * failure is a request that could not be met; a problem is a misuse by the driver, gathered for
 * hostReport. Run hostInstall first, as it clears the whole state, and hostReport before
 * hostGiveBackEverything, which clears the marks it reads.
 */
#include "dos/host.h"

#include "dos/dos.h"
#include "formats/text_builder.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "host/host_services.h"
#include "hw/hw.h"

// In dos/start.S: the far call into the driver, and the service stubs as (offset, stub) pairs.
extern "C" uint32_t vchostFarCall(uint32_t procedure, const uint16_t* words, uint32_t count);
// A pair whose offset is 0 ends the list; hostInstall stops there.
extern "C" const uint16_t vchostServiceStubs[];

namespace dos {

using formats::TextBuilder;

namespace {

constexpr uint16_t MAX_OBJECTS = 48;
constexpr uint16_t MAX_BLOCKS = 16;
constexpr uint16_t MAX_FILES = 4;
constexpr uint16_t MAX_SLOTS = 8;
constexpr uint16_t PATH_BYTES = 174;  // the driver's path buffer
constexpr uint16_t NAME_LIMIT = 0x100;
constexpr uint16_t PROBLEM_BYTES = 1536;
// Handles and file ids count up from these values, so 0 is free to mean "no object" in a slot or
// as a result.
constexpr uint32_t FIRST_HANDLE = 0x00770001;
constexpr uint32_t FIRST_FILE = 0x00F10001;

constexpr uint8_t DL_PATTERN = 0x05;
constexpr uint8_t DL_PATTERN_AT = 0x06;
// Number of words after the opcode byte, indexed by opcode: an item with opcode 2 takes 1 + 2 * 5
// = 11 bytes. OPCODE_COUNT is the array's size in bytes, which equals its element count only while
// the elements are one byte wide.
constexpr int8_t ITEM_WORDS[] = {0, 4, 5, 5, 4, 6, 8};
constexpr uint8_t OPCODE_COUNT = sizeof(ITEM_WORDS);
// Byte offset, within the record passed to HostRenderGraphic, of the far pointer to the display
// list.
constexpr uint16_t RECORD_GRAPHIC_DATA = 8;

// A row of the object table. used stays set once the row has been filled, while live is cleared
// when the memory goes back to DOS; a row with used but not live is what lets a second give-back
// be told from an unknown handle.
struct Object {
    uint32_t handle;
    uint16_t kind;
    uint16_t size;
    uint16_t segment;
    Handover handover;
    bool live;
    bool used;
};

// A memory block handed to the driver, found again by its segment since it has no handle. The size
// is the one asked for, in bytes, not rounded up to paragraphs.
struct Block {
    uint16_t segment;
    uint32_t size;
    bool live;
    bool used;
};

// An open font file. The driver gets id, and dosHandle stays on this side, so an id that is out of
// date is caught by findFile before DOS is asked anything.
struct File {
    uint32_t id;
    uint16_t dosHandle;
    bool open;
};

struct HostState {
    // Far pointers stored as word pairs, offset before segment: the service at byte offset 0x0C
    // has its pair in table[6] and table[7].
    uint16_t table[HOST_SERVICES_BYTES / 2];
    Object objects[MAX_OBJECTS];
    Block blocks[MAX_BLOCKS];
    File files[MAX_FILES];
    // Handles, not addresses; 0 is an empty slot. The address is looked up at each request, so a
    // freed object cannot be reached through a slot.
    uint32_t slots[MAX_SLOTS];
    uint32_t nextHandle;
    uint32_t nextFile;
    char folder[HOST_FOLDER_BYTES];
    bool windowMapped;
    bool deviceOpen;
    uint32_t openedDeviceObject;
    char problems[PROBLEM_BYTES];  // lines as they happen, each NUL-terminated
    // Bytes used in problems, terminators included; also where the next line starts.
    uint16_t problemBytes;
    FileWriter* log;
    uint16_t failures;      // services that failed, counted
    uint16_t failedOffset;  // the last one, and why
    char failure[160];
};

// Constant-initialized, so it is all zero before any code runs. The services table lives inside
// it, which gives the driver one fixed address to hold.
constinit HostState host{};

// ---- Words of a service call -------------------------------------------------------------

// The argument words as the driver left them on the stack: the last pushed lowest.
struct Words {
    const uint16_t* stack;
    uint16_t count;
    // The first word pushed lies highest on the stack. With count 3, w[0] reads stack[2] and w[2]
    // reads stack[0]. The index is not checked, so i must stay below count.
    uint16_t operator[](uint16_t i) const { return stack[count - 1 - i]; }  // push order
    // The high half is pushed first: words 0x0001 and 0x0000 from first on make 0x10000.
    uint32_t doubleWord(uint16_t first) const {
        return uint32_t((*this)[first]) << 16 | (*this)[uint16_t(first + 1)];
    }
    // The segment is pushed before the offset, while FarPtr takes the offset first, hence the
    // swapped indices.
    FarPtr farPtr(uint16_t first) const {
        return FarPtr{(*this)[uint16_t(first + 1)], (*this)[first]};
    }
};

// Appends a copy of the line with its terminator, so callers may pass a buffer on their stack and
// reuse it afterwards.
void problem(const char* line) {
    uint16_t n = 0;
    while (line[n] != 0) ++n;
    // A line that does not fit whole is dropped, which keeps the buffer a sequence of complete
    // strings for hostReport to walk.
    if (host.problemBytes + n + 1 > PROBLEM_BYTES) return;
    for (uint16_t i = 0; i <= n; ++i) host.problems[host.problemBytes++] = line[i];
}

// Why a service failed, kept for the message of a failed open: the reason is written into
// the builder returned.
TextBuilder failure(uint16_t offset) {
    // The count goes up and the offset is set before any text is written. The builder starts again
    // at the front of host.failure, so the reason kept is the latest one.
    ++host.failures;
    host.failedOffset = offset;
    return TextBuilder(host.failure, sizeof host.failure);
}

TextBuilder& farPtrText(TextBuilder& out, FarPtr p) {
    return out.hex(p.segment, 4).character(':').hex(p.offset, 4);
}

TextBuilder& hexText(TextBuilder& out, uint32_t value) {
    // Finds the fewest digits that hold the value, at least one: 0 gives "0x0" and 0x32 gives
    // "0x32". Stopping at 8 also keeps the shift below 32 bits.
    uint16_t digits = 1;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    return out.text("0x").hex(value, digits);
}

// ---- The service log ---------------------------------------------------------------------
// One line per call in the form the command line's run traces them ("HostAllocMem 0x0032 ->
// 104A:0000"), so that the two logs compare once pointers and paths are set aside.

TextBuilder& wordText(TextBuilder& out, uint16_t value) { return out.text("0x").hex(value, 4); }

// As hexText but with at least four digits: 0x32 is written 0x0032, and 0x12345 needs five and is
// written 0x12345.
TextBuilder& doubleWordText(TextBuilder& out, uint32_t value) {
    uint16_t digits = 4;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    return out.text("0x").hex(value, digits);
}

// The zero-terminated string at a far pointer, quoted with the escapes of session strings.
TextBuilder& quotedAt(TextBuilder& out, FarPtr at, uint16_t limit) {
    out.character('"');
    // The limit bounds the read when the driver's string has no terminator within it.
    for (uint16_t i = 0; i < limit; ++i) {
        const uint8_t c = hw::peekb(farAdd(at, i));
        if (c == 0) break;
        if (c == '"' || c == '\\') out.character('\\');
        if (c < 0x20 || c >= 0x7F)
            out.text("\\x").hex(c, 2);
        else
            out.character(char(c));
    }
    return out.character('"');
}

// The helpers return the builder they were given, so nested calls read from the inside out: the
// innermost text is written first, and what follows the closing bracket comes last. The word
// indices must match those the service of the same offset uses.
void describeArguments(TextBuilder& out, uint16_t offset, const Words& w) {
    switch (offset) {
        case HOST_ALLOC_OBJECT:
            wordText(out.text("kind "), w[0]).text(" size ");
            wordText(out, w[1]).text(" slot ").unsignedDecimal(w[2]);
            return;
        case HOST_FREE_OBJECT:
            wordText(doubleWordText(out, w.doubleWord(0)).text(" size "), w[2]);
            return;
        case HOST_ALLOC_MEM:
            doubleWordText(out, w.doubleWord(0));
            return;
        case HOST_FREE_MEM:
            doubleWordText(farPtrText(out, w.farPtr(0)).text(" size "), w.doubleWord(2));
            return;
        case HOST_BIND_SLOT:
            doubleWordText(out, w.doubleWord(0)).text(" slot ").unsignedDecimal(w[2]);
            return;
        case HOST_SLOT_ADDRESS:
            out.text("slot ").unsignedDecimal(w[0]);
            return;
        case HOST_RESOLVE_FILE:
            quotedAt(out, w.farPtr(2), PATH_BYTES);
            return;
        case HOST_READ_FILE:
            doubleWordText(out.text("file "), w.doubleWord(0)).text(" count ");
            farPtrText(wordText(out, w[2]).text(" to "), w.farPtr(3));
            return;
        case HOST_CLOSE_FILE:
            farPtrText(out.text("file at "), w.farPtr(0));
            return;
        case HOST_OPEN_DEVICE:
            doubleWordText(doubleWordText(out, w.doubleWord(0)).character(' '), w.doubleWord(2));
            return;
        case HOST_RENDER_GRAPHIC:
            farPtrText(out.signedDecimal(int16_t(w[0])).text(" record "), w.farPtr(1));
            return;
        case HOST_MAP_SEGMENT:
            farPtrText(out.text("word at "), w.farPtr(0)).text(" size ");
            doubleWordText(out, w.doubleWord(2));
            return;
        case HOST_OPEN_FILE:
            quotedAt(out, w.farPtr(2), PATH_BYTES);
            return;
        default:
            // The device handle, then the words as pushed.
            for (uint16_t i = 0; i < w.count; ++i) {
                if (i > 0) out.character(' ');
                // The services that end up here take a device handle as their first word, except
                // HostUnmapSegment, whose words are all written in hex.
                if (i == 0 && offset != HOST_UNMAP_SEGMENT)
                    out.signedDecimal(int16_t(w[i]));
                else
                    wordText(out, w[i]);
            }
            return;
    }
}

// Runs after the service, so it can show what the service wrote to the driver's memory as well as
// the value returned.
void describeResult(TextBuilder& out, uint16_t offset, const Words& w, uint32_t result) {
    switch (offset) {
        case HOST_ALLOC_OBJECT:
        case HOST_GFX_64:
        case HOST_GFX_68:
        case HOST_GFX_6C:
            out.text(" -> 0x").hex(result, 8);
            return;
        case HOST_ALLOC_MEM:
        case HOST_SLOT_ADDRESS:
            farPtrText(out.text(" -> "), farPtrFromU32(result));
            return;
        case HOST_RESOLVE_FILE:
            out.text(" -> ").unsignedDecimal(uint16_t(result));
            // Here 0 means success, and only then has the service written the path into the
            // driver's buffer. HostOpenFile goes the other way and returns 1 on success.
            if (uint16_t(result) == 0) quotedAt(out.character(' '), w.farPtr(0), PATH_BYTES);
            return;
        case HOST_READ_FILE:
            out.text(" -> ").unsignedDecimal(uint16_t(result)).text(", ");
            out.unsignedDecimal(hw::peekw(w.farPtr(5))).text(" bytes read");
            return;
        case HOST_OPEN_FILE:
            out.text(" -> ").unsignedDecimal(uint16_t(result));
            return;
        case HOST_OPEN_DEVICE:
            out.text(" -> ").signedDecimal(int16_t(result));
            return;
        case HOST_RENDER_GRAPHIC:
            wordText(out.text(" -> "), uint16_t(result));
            return;
        default:
            return;  // the give-backs, whose result the driver ignores
    }
}

void logCall(uint16_t offset, const char* name, const Words& words, uint32_t result) {
    if (host.log == nullptr) return;
    // One line can quote two strings of up to PATH_BYTES characters: the name and the path of a
    // HostResolveFile call.
    char line[2 * PATH_BYTES + 120];
    TextBuilder out(line, sizeof line);
    describeArguments(out.text(name).character(' '), offset, words);
    describeResult(out, offset, words, result);
    out.character('\n');
    host.log->write(out.str(), out.length());
}

// ---- Far memory --------------------------------------------------------------------------

void readFarString(FarPtr at, uint16_t limit, char* out, uint16_t capacity) {
    uint16_t n = 0;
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

// Starts at offset 0 of the segment and covers at most 0xFFFF bytes, the most a 16-bit count can
// say; larger areas have to be filled in pieces, as allocMemService does.
void fillFar(uint16_t segment, uint16_t count, uint8_t value) {
    for (uint16_t i = 0; i < count; ++i) hw::pokeb(FarPtr{i, segment}, value);
}

// ---- Objects and blocks ------------------------------------------------------------------

Object* findObject(uint32_t handle) {
    for (Object& object : host.objects)
        if (object.used && object.handle == handle) return &object;
    return nullptr;
}

// A free row: never used, or one whose object the host has dropped.
Object* freeObjectRow() {
    for (Object& object : host.objects)
        if (!object.used) return &object;
    // A dead row of an object the driver was to give back is not reused. Its handle must stay
    // findable, or a second give-back would be reported as an unknown handle.
    for (Object& object : host.objects)
        if (!object.live && object.handover == Handover::HOST_KEEPS) return &object;
    return nullptr;
}

// Rounds up to 16-byte paragraphs, with at least one for an empty request: 0 gives 1, 16 gives 1,
// 17 gives 2. The largest size that fits the 16-bit result is 0xFFFF0, which gives 0xFFFF; one
// byte more would wrap to 0.
uint16_t paragraphsFor(uint32_t bytes) { return uint16_t(bytes == 0 ? 1 : (bytes + 15) / 16); }

// Makes the row and its memory but leaves the contents as DOS gave them; the caller fills or
// copies. A null result means that either the table or DOS memory is full.
Object* placeObject(uint16_t kind, uint16_t size, Handover handover) {
    const uint32_t handle = host.nextHandle++;
    // The row is looked for before the memory is taken, so a full table does not leave behind a
    // DOS block that no row records.
    Object* row = freeObjectRow();
    if (row == nullptr) return nullptr;
    const uint16_t segment = allocateParagraphs(paragraphsFor(size));
    if (segment == 0) return nullptr;
    *row = Object{handle, kind, size, segment, handover, true, true};
    return row;
}

// Null for an unknown handle, a freed object, and handle 0 from an empty slot, so callers need
// just one test.
FarPtr objectAddress(uint32_t handle) {
    const Object* object = findObject(handle);
    if (object == nullptr || !object->live) return NULL_FAR_PTR;
    return FarPtr{0, object->segment};
}

uint32_t slotHandle(uint16_t slot) { return slot < MAX_SLOTS ? host.slots[slot] : 0; }

// Clears every slot that holds the handle, since the same object can be bound to several.
void unbindSlots(uint32_t handle) {
    for (uint32_t& slot : host.slots)
        if (slot == handle) slot = 0;
}

// Never-used rows go first, which keeps the records of freed blocks as long as possible for
// spotting a second give-back; after that the lowest dead row is overwritten.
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

// ---- Font files --------------------------------------------------------------------------

bool plainName(const char* name) {
    if (name[0] == 0) return false;
    for (uint16_t i = 0; name[i] != 0; ++i) {
        const char c = name[i];
        if (c == '/' || c == '\\' || c == ':') return false;
        if (c == '.' && name[i + 1] == '.') return false;
    }
    return !(name[0] == '.' && name[1] == 0);
}

// The folder and a separator, as every resolved path starts.
void folderPrefix(TextBuilder& out) {
    // out must be empty on entry, because its length is used to index the last character of
    // host.folder. "C:\FONTS" gains a separator, "C:\" and "C:" are left as they are, and an empty
    // folder gives an empty prefix.
    out.text(host.folder);
    if (out.length() > 0 && host.folder[out.length() - 1] != '\\' &&
        host.folder[out.length() - 1] != ':')
        out.character('\\');
}

// ---- Services ----------------------------------------------------------------------------

uint32_t allocObjectService(const Words& w) {
    const uint16_t size = w[1];
    Object* object = placeObject(w[0], size, Handover::DRIVER_GIVES_BACK);
    if (object == nullptr) {
        failure(HOST_ALLOC_OBJECT)
            .text("HostAllocObject: DOS has no free block of ")
            .unsignedDecimal(size)
            .text(" bytes");
        return 0;
    }
    fillFar(object->segment, size, 0);
    // A slot number of MAX_SLOTS or more leaves the object unbound without an error. A handle
    // already in the slot is replaced, but its object stays live.
    if (w[2] < MAX_SLOTS) host.slots[w[2]] = object->handle;
    return object->handle;
}

// Words: handle (two), size. An unknown handle or a second give-back is recorded and changes
// nothing. A wrong size, or an object the host keeps, is recorded too, but the object is still
// freed. The result is 0 in each case.
uint32_t freeObjectService(const Words& w) {
    const uint32_t handle = w.doubleWord(0);
    const uint16_t size = w[2];
    Object* object = findObject(handle);
    char line[96];
    TextBuilder out(line, sizeof line);
    if (object == nullptr) {
        hexText(out.text("HostFreeObject of unknown handle "), handle);
        problem(out.str());
        return 0;
    }
    if (!object->live) {
        hexText(out.text("object "), handle).text(" given back twice");
        problem(out.str());
        return 0;
    }
    if (size != object->size) {
        hexText(out.text("object "), handle).text(" given back with size ");
        hexText(hexText(out, size).text(", obtained with "), object->size);
        problem(out.str());
    }
    if (object->handover == Handover::HOST_KEEPS) {
        // A second builder starts the same buffer afresh; the size message, if there was one, has
        // already been copied by problem.
        TextBuilder keeps(line, sizeof line);
        hexText(keeps.text("object "), handle).text(" given back, but the host keeps it");
        problem(keeps.str());
    }
    object->live = false;
    freeSegment(object->segment);
    // Without this a slot would keep naming a dead object.
    unbindSlots(handle);
    return 0;
}

uint32_t allocMemService(const Words& w) {
    const uint32_t size = w.doubleWord(0);
    Block* row = newBlockRow();
    // Size 0, a size whose paragraph count would not fit in 16 bits, and a full block table are
    // settled before DOS is asked; each gives segment 0 and so the failure below.
    const uint16_t segment =
        size == 0 || size > 0xFFFF0 || row == nullptr ? 0 : allocateParagraphs(paragraphsFor(size));
    if (segment == 0) {
        failure(HOST_ALLOC_MEM)
            .text("HostAllocMem: DOS has no free block of ")
            .unsignedDecimal(size)
            .text(" bytes");
        return 0;
    }
    // Cleared as the bench's blocks come, so that what the driver leaves unwritten (the cell
    // store past the text columns) reads the same on both.
    for (uint32_t done = 0; done < size; done += 0x8000)
        fillFar(uint16_t(segment + done / 16),
                uint16_t(size - done < 0x8000 ? size - done : 0x8000), 0);
    *row = Block{segment, size, true, true};
    // The far pointer as a double word, segment in the high half and offset 0: a block at segment
    // 104A returns 0x104A0000.
    return uint32_t(segment) << 16;
}

uint32_t freeMemService(const Words& w) {
    const FarPtr block = w.farPtr(0);
    const uint32_t size = w.doubleWord(2);
    Block* found = nullptr;
    // Compares linear addresses, so 104A:0000 and 1000:04A0 both name the block at 0x104A0. The
    // loop goes on after a match, so if DOS has handed out the same segment again, the higher of
    // the matching rows is taken rather than the first.
    for (Block& candidate : host.blocks)
        if (candidate.used && uint32_t(candidate.segment) * 16 == linearAddress(block))
            found = &candidate;
    char line[96];
    TextBuilder out(line, sizeof line);
    if (found == nullptr) {
        farPtrText(out.text("HostFreeMem of "), block).text(", which the host never gave");
        problem(out.str());
    } else if (!found->live) {
        farPtrText(out.text("block at "), block).text(" given back twice");
        problem(out.str());
    } else {
        // A wrong size is recorded only; the block is freed whole by its segment, for which the
        // size is not needed.
        if (size != found->size) {
            farPtrText(out.text("block at "), block).text(" given back with size ");
            hexText(hexText(out, size).text(", obtained with "), found->size);
            problem(out.str());
        }
        found->live = false;
        freeSegment(found->segment);
    }
    return 0;
}

// Points a slot at an object that already exists. A handle that is unknown or freed is recorded as
// a problem and the slot keeps its binding; a slot number out of range is ignored.
uint32_t bindSlotService(const Words& w) {
    const uint32_t handle = w.doubleWord(0);
    const Object* object = findObject(handle);
    if (object == nullptr || !object->live) {
        char line[64];
        TextBuilder out(line, sizeof line);
        out.text("HostBindSlot of ").text(object ? "freed" : "unknown").text(" handle ");
        problem(hexText(out, handle).str());
        return 0;
    }
    if (w[2] < MAX_SLOTS) host.slots[w[2]] = handle;
    return 0;
}

// A slot that is empty or out of range counts as a misuse, not as a failed service: the driver
// gets a null pointer and the problem is listed in the report.
uint32_t slotAddressService(const Words& w) {
    const FarPtr address = objectAddress(slotHandle(w[0]));
    if (isNull(address)) {
        char line[48];
        TextBuilder out(line, sizeof line);
        problem(out.text("HostSlotAddress of empty slot ").unsignedDecimal(w[0]).str());
    }
    return farPtrToU32(address);
}

// Words: the driver's buffer, then the name, both far pointers. Returns 0 with the full path in
// the buffer, or 1 with the reason recorded and the buffer untouched.
uint32_t resolveFileService(const Words& w) {
    const FarPtr buffer = w.farPtr(0);
    char name[NAME_LIMIT + 1];
    readFarString(w.farPtr(2), NAME_LIMIT, name, sizeof name);
    // Slightly larger than the driver's buffer, so that a path just too long can still be built
    // and measured: 174 characters fit here, but with the terminator they need 175 bytes and are
    // refused.
    char path[PATH_BYTES + 2];
    TextBuilder out(path, sizeof path);
    folderPrefix(out);
    out.text(name);
    static constexpr char NO_SUCH_FILE[] = "no such file in ";
    // The order matters: the disk is asked about the path only once the name is known to be plain
    // and the length to fit.
    const char* refused = !plainName(name) ? "not a plain file name"
                          : out.length() + 1 > PATH_BYTES
                              ? "the path is longer than the driver's buffer"
                          : !isFile(path) ? NO_SUCH_FILE
                                          : nullptr;
    if (refused != nullptr) {
        failure(HOST_RESOLVE_FILE)
            .text("HostResolveFile \"")
            .text(name)
            .text("\": ")
            .text(refused)
            .text(refused == NO_SUCH_FILE ? host.folder : "");
        return 1;
    }
    writeFarBytes(buffer, path, uint16_t(out.length() + 1));
    return 0;
}

// Words: the variable for the file id, then the path. Only paths of the form resolveFileService
// builds are opened: the folder prefix, then a plain name. Returns 1 on success and 0 otherwise; a
// reason is recorded only when DOS refuses the open.
uint32_t openFileService(const Words& w) {
    const FarPtr variable = w.farPtr(0);
    char path[PATH_BYTES + 1];
    readFarString(w.farPtr(2), PATH_BYTES, path, sizeof path);
    char prefix[HOST_FOLDER_BYTES + 2];
    TextBuilder start(prefix, sizeof prefix);
    folderPrefix(start);
    // Exact comparison, case included. A path shorter than the prefix fails at its terminator, so
    // the rest of the path is looked at only when the whole prefix matched.
    for (uint16_t i = 0; i < start.length(); ++i)
        if (path[i] != prefix[i]) return 0;
    // An empty folder gives an empty prefix that would match anything, so it is refused
    // separately.
    if (host.folder[0] == 0 || !plainName(path + start.length())) return 0;
    File* row = nullptr;
    for (File& file : host.files)
        if (!file.open) row = &file;
    // Tested before the open, so that no DOS handle is obtained that has no row to be closed from.
    if (row == nullptr) return 0;
    const int32_t handle = openFile(path);
    if (handle < 0) {
        failure(HOST_OPEN_FILE).text("HostOpenFile \"").text(path).text("\": DOS cannot open it");
        return 0;
    }
    *row = File{host.nextFile++, uint16_t(handle), true};
    // Low byte first, as closeFileService reads it back with two peekw calls: id 0x00F10001
    // becomes 01 00 F1 00.
    const char id[4] = {char(row->id), char(row->id >> 8), char(row->id >> 16),
                        char(row->id >> 24)};
    writeFarBytes(variable, id, 4);
    return 1;
}

// Words: id (two), count, buffer, then the variable for the number of bytes read. Returns 0 only
// if the full count arrived. A short read returns 1, though the count delivered is still stored;
// an id that is not open returns 1 and stores nothing.
uint32_t readFileService(const Words& w) {
    const uint32_t id = w.doubleWord(0);
    const uint16_t count = w[2];
    const FarPtr buffer = w.farPtr(3);
    const FarPtr countRead = w.farPtr(5);
    File* file = findFile(id);
    if (file == nullptr) {
        char line[64];
        TextBuilder out(line, sizeof line);
        hexText(out.text("HostReadFile of file "), id).text(", which is not open");
        problem(out.str());
        return 1;
    }
    const int32_t got = readFile(file->dosHandle, buffer, count);
    // A negative result is a DOS error and is passed on as 0 bytes delivered.
    const uint16_t delivered = got < 0 ? 0 : uint16_t(got);
    hw::pokew(countRead, delivered);
    if (delivered != count)
        failure(HOST_READ_FILE)
            .text("HostReadFile: the font file holds ")
            .unsignedDecimal(delivered)
            .text(" of the ")
            .unsignedDecimal(count)
            .text(" bytes asked for");
    return delivered == count ? 0 : 1;
}

// Takes the address of the driver's id variable, where readFileService takes the id itself. The
// variable is not changed, so closing twice finds no open row and is recorded as a problem.
uint32_t closeFileService(const Words& w) {
    const FarPtr variable = w.farPtr(0);
    const uint32_t id = uint32_t(hw::peekw(variable)) | uint32_t(hw::peekw(farAdd(variable, 2)))
                                                            << 16;
    File* file = findFile(id);
    if (file == nullptr) {
        char line[64];
        TextBuilder out(line, sizeof line);
        hexText(out.text("HostCloseFile of file "), id).text(", which is not open");
        problem(out.str());
        return 0;
    }
    closeFile(file->dosHandle);
    file->open = false;
    return 0;
}

uint32_t mapSegmentService(const Words& w) {
    // An unexpected size is recorded, but the window still counts as mapped, so the driver still
    // owes the unmap.
    if (w.doubleWord(2) != 0x10000) {
        char line[48];
        TextBuilder out(line, sizeof line);
        problem(hexText(out.text("HostMapSegment of size "), w.doubleWord(2)).str());
    }
    // The word holds A000h already: the window is where the driver expects it.
    host.windowMapped = true;
    return 0;
}

uint32_t unmapSegmentService(const Words&) {
    if (!host.windowMapped) problem("HostUnmapSegment with no window mapped");
    host.windowMapped = false;
    return 0;
}

// Records a mismatch and returns; it does not stop the calling service, which carries on as usual.
void checkDevice(int16_t device, const char* service) {
    if (host.deviceOpen && device == HOST_DEVICE_HANDLE) return;
    char line[80];
    TextBuilder out(line, sizeof line);
    out.text(service).text(" for device ").signedDecimal(device).text(", which is not open");
    problem(out.str());
}

uint32_t openDeviceService(const Words& w) {
    if (host.deviceOpen) problem("HostOpenDevice while device 5 is open");
    // The handle is kept rather than the address, so renderGraphicService finds out if the object
    // has been freed since. A second open replaces it after recording the problem.
    host.openedDeviceObject = w.doubleWord(0);
    host.deviceOpen = true;
    return uint16_t(HOST_DEVICE_HANDLE);
}

uint32_t closeDeviceService(const Words& w) {
    checkDevice(int16_t(w[0]), "HostCloseDevice");
    host.deviceOpen = false;
    return 0;
}

uint32_t beginGraphicService(const Words& w) {
    checkDevice(int16_t(w[0]), "HostBeginGraphic");
    return 0;
}

// The device object holds its primitives as an array of far pointers, offset word first: slot 3 is
// read 12 bytes past DEVICE_PRIMITIVES. The words are passed on in push order.
uint32_t callPrimitive(FarPtr device, uint16_t slot, const uint16_t* words, uint16_t count) {
    const FarPtr at = farAdd(device, uint16_t(DEVICE_PRIMITIVES + 4 * slot));
    const FarPtr primitive{hw::peekw(at), hw::peekw(farAdd(at, 2))};
    return farCall(primitive, words, count);
}

void drawItem(FarPtr device, uint8_t opcode, const uint16_t* w) {
    // Indexed by opcode for the opcodes below DL_PATTERN, so its order has to follow ITEM_WORDS.
    // Neither lookup is bounds-checked here; renderGraphicService has already refused other
    // opcodes.
    static constexpr uint16_t SLOTS[] = {primitive_slot::GfxNop, primitive_slot::GfxFillSpan,
                                         primitive_slot::GfxFillRect, primitive_slot::GfxDrawLine,
                                         primitive_slot::GfxDrawVLine};
    if (opcode != DL_PATTERN && opcode != DL_PATTERN_AT) {
        callPrimitive(device, SLOTS[opcode], w, uint16_t(ITEM_WORDS[opcode]));
        return;
    }
    // A pattern item: the device's record by index, its start written first when given.
    const FarPtr record =
        farAdd(device, uint16_t(DEVICE_PATTERN_RECORDS + PATTERN_RECORD_BYTES * w[0]));
    // Without a start in the item, the fill uses whatever start the record already holds. Values
    // written here stay in the record for later items.
    if (opcode == DL_PATTERN_AT) {
        hw::pokew(farAdd(record, PATTERN_START_ROW), w[6]);
        hw::pokew(farAdd(record, PATTERN_START_COLUMN), w[7]);
    }
    // The record's index is replaced by its far pointer, placed between the item's fourth and
    // fifth remaining words, segment first as a far pointer is pushed.
    const uint16_t words[7] = {w[1], w[2], w[3], w[4], record.segment, record.offset, w[5]};
    callPrimitive(device, primitive_slot::GfxPatternFill, words, 7);
}

// Reads the display list that graphicData points at and draws each item through the device
// object's primitive pointers; the whole list is checked before the first item is drawn.
uint32_t renderGraphicService(const Words& w) {
    checkDevice(int16_t(w[0]), "HostRenderGraphic");
    const FarPtr params = w.farPtr(1);
    const FarPtr list{hw::peekw(farAdd(params, RECORD_GRAPHIC_DATA)),
                      hw::peekw(farAdd(params, RECORD_GRAPHIC_DATA + 2))};
    const FarPtr device = objectAddress(host.openedDeviceObject);
    if (isNull(device)) return HOST_RENDER_BAD_LIST;
    // The list opens with a word giving the length of the items, not counting itself. A length of
    // 11 gives end 13, just right for one opcode 2 item at offset 2; length 0 draws nothing and
    // succeeds. 32 bits are needed because the sum can pass 0xFFFF.
    const uint32_t end = 2 + uint32_t(hw::peekw(list));
    for (uint32_t at = 2; at < end;) {
        const uint8_t opcode = hw::peekb(farAdd(list, uint16_t(at)));
        if (opcode >= OPCODE_COUNT) return HOST_RENDER_BAD_LIST;
        // Comes before the pattern index is read, so that the index word is known to lie inside
        // the list.
        if (at + 1 + 2 * uint32_t(ITEM_WORDS[opcode]) > end) return HOST_RENDER_BAD_LIST;
        const bool pattern = opcode == DL_PATTERN || opcode == DL_PATTERN_AT;
        if (pattern && hw::peekw(farAdd(list, uint16_t(at + 1))) >= MAX_PATTERNS)
            return HOST_RENDER_BAD_LIST;
        at += 1 + 2 * uint32_t(ITEM_WORDS[opcode]);
    }
    // Must step exactly as the checking loop does; it repeats none of the checks and fills
    // words[8] on the strength of them.
    for (uint32_t at = 2; at < end;) {
        const uint8_t opcode = hw::peekb(farAdd(list, uint16_t(at)));
        uint16_t words[8];
        for (int8_t i = 0; i < ITEM_WORDS[opcode]; ++i)
            words[i] = hw::peekw(farAdd(list, uint16_t(at + 1 + 2 * i)));
        drawItem(device, opcode, words);
        at += 1 + 2 * uint32_t(ITEM_WORDS[opcode]);
    }
    return 0;
}

// This and the next two services only check the device handle and return 0; their calls show up in
// the log and, on a wrong handle, in the report.
uint32_t gfx64Service(const Words& w) {
    checkDevice(int16_t(w[0]), "HostGfx64");
    return 0;
}

uint32_t gfx68Service(const Words& w) {
    checkDevice(int16_t(w[0]), "HostGfx68");
    return 0;
}

uint32_t gfx6CService(const Words& w) {
    checkDevice(int16_t(w[0]), "HostGfx6C");
    return 0;
}

}  // namespace

// ---- The stubs' handlers -----------------------------------------------------------------

#define VCHOST_SERVICE(offset, name, service)                                          \
    extern "C" uint32_t vchostService##offset(const uint16_t* stack, uint32_t count) { \
        const Words words{stack, uint16_t(count)};                                     \
        const uint32_t result = service(words);                                        \
        logCall(offset, name, words, result);                                          \
        return result;                                                                 \
    }
// Each line defines a C-linkage function whose name includes the offset exactly as spelled here,
// such as vchostService0x0C; writing 0x0c would make a different symbol. The service runs before
// logCall, so the log can show what it stored.
VCHOST_SERVICE(0x04, "HostAllocObject", allocObjectService)
VCHOST_SERVICE(0x08, "HostFreeObject", freeObjectService)
VCHOST_SERVICE(0x0C, "HostAllocMem", allocMemService)
VCHOST_SERVICE(0x10, "HostFreeMem", freeMemService)
VCHOST_SERVICE(0x14, "HostBindSlot", bindSlotService)
VCHOST_SERVICE(0x18, "HostSlotAddress", slotAddressService)
VCHOST_SERVICE(0x24, "HostResolveFile", resolveFileService)
VCHOST_SERVICE(0x40, "HostReadFile", readFileService)
VCHOST_SERVICE(0x44, "HostCloseFile", closeFileService)
VCHOST_SERVICE(0x50, "HostOpenDevice", openDeviceService)
VCHOST_SERVICE(0x58, "HostBeginGraphic", beginGraphicService)
VCHOST_SERVICE(0x5C, "HostRenderGraphic", renderGraphicService)
VCHOST_SERVICE(0x60, "HostCloseDevice", closeDeviceService)
VCHOST_SERVICE(0x64, "HostGfx64", gfx64Service)
VCHOST_SERVICE(0x68, "HostGfx68", gfx68Service)
VCHOST_SERVICE(0x6C, "HostGfx6C", gfx6CService)
VCHOST_SERVICE(0xA4, "HostMapSegment", mapSegmentService)
VCHOST_SERVICE(0xB0, "HostOpenFile", openFileService)
VCHOST_SERVICE(0xDC, "HostUnmapSegment", unmapSegmentService)
#undef VCHOST_SERVICE

// ---- The host's side -----------------------------------------------------------------------

void hostInstall(const char* fontFolder) {
    // Resets the log pointer too, so hostSetLog has to come afterwards. Nothing is freed here:
    // memory or files still held from an earlier run would be forgotten.
    host = HostState{};
    host.nextHandle = FIRST_HANDLE;
    host.nextFile = FIRST_FILE;
    TextBuilder(host.folder, sizeof host.folder).text(fontFolder);
    uint16_t codeSegment;
    asm("movw %%cs, %0" : "=r"(codeSegment));
    // A stub is given by its offset alone, so the program's own code segment completes the far
    // pointer. Offset 0x0C fills table[6] and table[7]; entries with no stub stay 0000:0000.
    for (const uint16_t* stub = vchostServiceStubs; stub[0] != 0; stub += 2) {
        host.table[stub[0] / 2] = stub[1];
        host.table[stub[0] / 2 + 1] = codeSegment;
    }
}

FarPtr hostServicesTable() { return nearToFar(host.table); }

void hostSetLog(FileWriter* log) { host.log = log; }

uint32_t farCall(FarPtr procedure, const uint16_t* words, uint16_t count) {
    return vchostFarCall(farPtrToU32(procedure), words, count);
}

// Copies size bytes into a block of its own and binds it to no slot. Returns 0 when the table or
// DOS memory is full.
uint32_t hostCreateObject(uint16_t kind, FarPtr bytes, uint16_t size, Handover handover) {
    Object* object = placeObject(kind, size, handover);
    if (object == nullptr) return 0;
    for (uint16_t i = 0; i < size; ++i)
        hw::pokeb(FarPtr{i, object->segment}, hw::peekb(farAdd(bytes, i)));
    return object->handle;
}

// Does nothing for an unknown or already freed handle, and records no problem. For an object the
// host keeps, this also makes its row available again.
void hostDropObject(uint32_t handle) {
    Object* object = findObject(handle);
    if (object == nullptr || !object->live) return;
    freeSegment(object->segment);
    object->live = false;
    unbindSlots(handle);
}

FarPtr hostLatestBlock(uint32_t bytes) {
    // Unused rows are handed out from the lowest up, so while they last the highest live row is
    // the newest block.
    for (uint16_t i = MAX_BLOCKS; i > 0; --i) {
        const Block& block = host.blocks[i - 1];
        if (block.used && block.live && block.size >= bytes) return FarPtr{0, block.segment};
    }
    return NULL_FAR_PTR;
}

uint16_t hostFailureCount() { return host.failures; }

const char* hostLastFailure(uint16_t& offset) {
    offset = host.failedOffset;
    return host.failure;
}

// Passes on the recorded problems first, then what is still held now, and returns the number of
// lines. It changes no state. The text handed to sink may be in a buffer that the next line
// overwrites, so sink has to use or copy it at once.
uint16_t hostReport(ProblemSink sink) {
    uint16_t count = 0;
    for (uint16_t at = 0; at < host.problemBytes;) {
        sink(host.problems + at);
        ++count;
        while (host.problems[at] != 0) ++at;
        ++at;
    }
    char line[96];
    for (const Object& object : host.objects) {
        // Objects the host keeps are not the driver's to return, so a live one is no problem.
        if (!object.used || !object.live || object.handover != Handover::DRIVER_GIVES_BACK)
            continue;
        TextBuilder out(line, sizeof line);
        hexText(out.text("object "), object.handle).text(" (kind ");
        hexText(hexText(out, object.kind).text(", size "), object.size).text(") not given back");
        sink(out.str());
        ++count;
    }
    for (const Block& block : host.blocks) {
        if (!block.used || !block.live) continue;
        TextBuilder out(line, sizeof line);
        // The linear address, unlike the segment:offset form in the messages of freeMemService:
        // segment 104A appears as 0x104A0.
        hexText(out.text("block at "), uint32_t(block.segment) * 16).text(" (size ");
        hexText(out, block.size).text(") not given back");
        sink(out.str());
        ++count;
    }
    for (const File& file : host.files) {
        if (!file.open) continue;
        TextBuilder out(line, sizeof line);
        sink(hexText(out.text("file "), file.id).text(" not closed").str());
        ++count;
    }
    if (host.windowMapped) {
        sink("video window mapped and not unmapped");
        ++count;
    }
    if (host.deviceOpen) {
        sink("renderer device 5 not closed");
        ++count;
    }
    return count;
}

// Frees host-kept objects as well as the driver's leftovers. The marks are cleared along the way,
// so a second call finds nothing to free; the recorded problems and the log pointer stay.
void hostGiveBackEverything() {
    for (Object& object : host.objects) {
        if (object.used && object.live) freeSegment(object.segment);
        object.live = false;
    }
    for (Block& block : host.blocks) {
        if (block.used && block.live) freeSegment(block.segment);
        block.live = false;
    }
    for (File& file : host.files) {
        if (file.open) closeFile(file.dosHandle);
        file.open = false;
    }
    host.windowMapped = false;
    host.deviceOpen = false;
}

}  // namespace dos
