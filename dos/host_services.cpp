// The DOS host's services: the HostServices table the driver calls through, one handler per
// service the driver uses, and the far call into the driver.
#include "host/host_services.h"
#include "dos/dos.h"
#include "dos/host_state.h"
#include "dos/output.h"
#include "hw/hw.h"
#include "include/vgacell.h"  // the C hosts' header, compiled with the DOS host to keep it whole

// In dos/start.S: the far call into the driver, and the service stubs as (offset, stub) pairs.
extern "C" uint32_t vchostFarCall(uint32_t procedure, const uint16_t* words, uint32_t count);
// Answers the driver's calls: a stub reaches the vchostService function for its table offset,
// which wraps the argument words, runs the handler and logs the call with its result. The handlers
// work on the shared host state and read and write the driver's memory through far pointers.
// Misuse by the driver is noted with problem() and mostly tolerated, while a request the host
// cannot meet goes to failure(). hostInstall must run first, since it resets the state and fills
// the table whose address the driver gets.
extern "C" const uint16_t vchostServiceStubs[];

namespace dos {

using namespace hostside;

namespace {

// ---- Font files --------------------------------------------------------------------------

bool plainName(const char* name) {
    // Only a bare name passes, so that folder plus name cannot lead out of the folder. Two dots in
    // a row are refused anywhere, so A..B fails too.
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
    out.text(host.folder);
    // The builder must come in empty, because its length is used as an index into the folder.
    // C:\FONTS gains a backslash, while A: stays as it is and an empty folder gives an empty
    // prefix.
    if (out.length() > 0 && host.folder[out.length() - 1] != '\\' &&
        host.folder[out.length() - 1] != ':')
        out.character('\\');
}

// ---- Services ----------------------------------------------------------------------------

uint32_t allocObjectService(const Words& w) {
    // The words are kind, size and slot.
    const uint16_t size = w[1];
    char why[64];
    TextBuilder reason(why, sizeof why);
    Object* object = placeObject(w[0], size, Handover::DRIVER_GIVES_BACK, reason);
    if (object == nullptr) {
        failure(HOST_ALLOC_OBJECT).text("HostAllocObject: ").text(why);
        return 0;
    }
    clearFar(object->segment, size);
    // A slot number of MAX_SLOTS or more binds nothing, and the object is still created.
    if (w[2] < MAX_SLOTS) host.slots[w[2]] = object->handle;
    return object->handle;
}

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
    // The dead row is what tells a second give-back from an unknown handle, as long as no new
    // object has taken the row. Returning here keeps the segment, which DOS may have given out
    // again, from being freed twice.
    if (!object->live) {
        hexText(out.text("object "), handle).text(" given back twice");
        problem(out.str());
        return 0;
    }
    // A wrong size is noted, but the object is still freed, by its segment.
    if (size != object->size) {
        hexText(out.text("object "), handle).text(" given back with size ");
        hexText(hexText(out, size).text(", obtained with "), object->size);
        problem(out.str());
    }
    if (object->handover == Handover::HOST_KEEPS) {
        // Starts a new text in the same buffer, which is possible because problem() has already
        // copied the earlier line.
        TextBuilder keeps(line, sizeof line);
        hexText(keeps.text("object "), handle).text(" given back, but the host keeps it");
        problem(keeps.str());
    }
    object->live = false;
    freeSegment(object->segment);
    // Without this a slot would go on naming a dead object.
    unbindSlots(handle);
    return 0;
}

uint32_t allocMemService(const Words& w) {
    const uint32_t size = w.doubleWord(0);
    // The row is sought before the memory, so a full table leaves no DOS block without an owner.
    Block* row = newBlockRow();
    if (row == nullptr) {
        failure(HOST_ALLOC_MEM)
            .text("HostAllocMem: the host's table of ")
            .unsignedDecimal(MAX_BLOCKS)
            .text(" live blocks is full");
        return 0;
    }
    // 0xFFFF0 bytes make 0xFFFF paragraphs, the most 16 bits can hold; one byte more would wrap to
    // 0. The clearing below goes in steps of 0x8000 because clearFar takes a 16-bit count: a block
    // of 0x12000 bytes takes steps of 0x8000, 0x8000 and 0x2000, the segment moving on by 0x800
    // each time.
    const uint16_t segment =
        size == 0 || size > 0xFFFF0 ? 0 : allocateParagraphs(paragraphsFor(size));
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
        clearFar(uint16_t(segment + done / 16),
                 uint16_t(size - done < 0x8000 ? size - done : 0x8000));
    *row = Block{segment, size, ++host.nextBlock, true, true};
    // A far pointer to offset 0 of the segment: 0x3000 returns 0x30000000. The value 0 is left to
    // mean failure.
    return uint32_t(segment) << 16;
}

uint32_t freeMemService(const Words& w) {
    const FarPtr block = w.farPtr(0);
    const uint32_t size = w.doubleWord(2);
    // The live block at that address, else a dead one (given back twice): DOS hands the same
    // segments out again, so several rows may name the address.
    Block* found = nullptr;
    // Linear addresses are compared, so another segment and offset pair for the same place also
    // matches. A live row replaces a dead one already found, but never the reverse.
    for (Block& candidate : host.blocks)
        if (candidate.used && uint32_t(candidate.segment) * 16 == linearAddress(block) &&
            (found == nullptr || (candidate.live && !found->live)))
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
        if (size != found->size) {
            farPtrText(out.text("block at "), block).text(" given back with size ");
            hexText(hexText(out, size).text(", obtained with "), found->size);
            problem(out.str());
        }
        // Only a live row gets here, so each block goes back to DOS once.
        found->live = false;
        freeSegment(found->segment);
    }
    return 0;
}

uint32_t bindSlotService(const Words& w) {
    const uint32_t handle = w.doubleWord(0);
    const Object* object = findObject(handle);
    // Only live objects may be bound; otherwise the slot keeps what it had.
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

uint32_t slotAddressService(const Words& w) {
    // An empty slot, a slot number out of range and a dead object all come out as a null address,
    // which is noted and still returned.
    const FarPtr address = objectAddress(slotHandle(w[0]));
    if (isNull(address)) {
        char line[48];
        TextBuilder out(line, sizeof line);
        problem(out.text("HostSlotAddress of empty slot ").unsignedDecimal(w[0]).str());
    }
    return farPtrToU32(address);
}

uint32_t resolveFileService(const Words& w) {
    const FarPtr buffer = w.farPtr(0);
    char name[NAME_LIMIT + 1];
    readFarString(w.farPtr(2), NAME_LIMIT, name, sizeof name);
    // Larger than the driver's buffer, so a path that is too long shows up as such instead of
    // being cut to fit. With its NUL, a path of 173 characters just fills the 174 bytes; 174
    // characters are refused.
    char path[PATH_BYTES + 2];
    TextBuilder out(path, sizeof path);
    folderPrefix(out);
    out.text(name);
    // A named array, so that comparing pointers below can pick out this reason and add the folder
    // to it.
    static constexpr char NO_SUCH_FILE[] = "no such file in ";
    // The tests run in this order so that DOS is asked about the file only once the name is plain
    // and the path fits.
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

// Returns 1 for success and 0 for failure, the reverse of HostResolveFile and HostReadFile.
uint32_t openFileService(const Words& w) {
    const FarPtr variable = w.farPtr(0);
    char path[PATH_BYTES + 1];
    readFarString(w.farPtr(2), PATH_BYTES, path, sizeof path);
    char prefix[HOST_FOLDER_BYTES + 2];
    TextBuilder start(prefix, sizeof prefix);
    folderPrefix(start);
    // The path must start with the very prefix HostResolveFile wrote, case included. A shorter
    // path fails at its NUL, since the prefix holds none, so the loop does not read past its end.
    for (uint16_t i = 0; i < start.length(); ++i)
        if (path[i] != prefix[i]) return 0;
    // The rest must again be a plain name, which limits the driver to files directly in the
    // folder.
    if (host.folder[0] == 0 || !plainName(path + start.length())) return 0;
    File* row = nullptr;
    for (File& file : host.files)
        if (!file.open) row = &file;
    if (row == nullptr) return 0;
    const int32_t handle = openFile(path);
    if (handle < 0) {
        failure(HOST_OPEN_FILE).text("HostOpenFile \"").text(path).text("\": DOS cannot open it");
        return 0;
    }
    *row = File{host.nextFile++, uint16_t(handle), true};
    // Low byte first, as HostCloseFile reads it back in two words: 0x00F10001 is stored as 01 00
    // F1 00.
    const char id[4] = {char(row->id), char(row->id >> 8), char(row->id >> 16),
                        char(row->id >> 24)};
    writeFarBytes(variable, id, 4);
    return 1;
}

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
    // An error from DOS counts as zero bytes delivered.
    const uint16_t delivered = got < 0 ? 0 : uint16_t(got);
    // Written before the outcome is decided, so after a short read the driver can still see how
    // much arrived.
    hw::pokew(countRead, delivered);
    if (delivered != count)
        failure(HOST_READ_FILE)
            .text("HostReadFile: the font file holds ")
            .unsignedDecimal(delivered)
            .text(" of the ")
            .unsignedDecimal(count)
            .text(" bytes asked for");
    // A short read is a failure, even though the bytes that were read are in the buffer.
    return delivered == count ? 0 : 1;
}

uint32_t closeFileService(const Words& w) {
    const FarPtr variable = w.farPtr(0);
    const uint32_t id = uint32_t(hw::peekw(variable)) | uint32_t(hw::peekw(farAdd(variable, 2)))
                                                            << 16;
    // Closed rows are not matched, so a second close of the same file ends up here as not open.
    File* file = findFile(id);
    if (file == nullptr) {
        char line[64];
        TextBuilder out(line, sizeof line);
        hexText(out.text("HostCloseFile of file "), id).text(", which is not open");
        problem(out.str());
        return 0;
    }
    // The driver reads its font whole, in the size its configuration gives; bytes left over
    // are most often a font of another glyph height, whose glyphs it draws from the wrong lines.
    uint8_t extra = 0;
    // Tries to read one byte more; getting it means the driver left data behind. This has to
    // happen before the file is closed.
    if (readFile(file->dosHandle, nearToFar(&extra), 1) == 1)
        say("VCHOST: warning: the font file is longer than the driver read (the configuration's "
            "glyphCount x glyphHeight): a font of another glyph height?");
    closeFile(file->dosHandle);
    file->open = false;
    return 0;
}

uint32_t mapSegmentService(const Words& w) {
    // The expected size is 64 KB. Another size is noted, and the window still counts as mapped.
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

}  // namespace

void hostside::checkDevice(int16_t device, const char* service) {
    // The check only records the mismatch and returns nothing, so its callers carry on with the
    // call.
    if (host.deviceOpen && device == HOST_DEVICE_HANDLE) return;
    char line[80];
    TextBuilder out(line, sizeof line);
    out.text(service).text(" for device ").signedDecimal(device).text(", which is not open");
    problem(out.str());
}

namespace {

uint32_t openDeviceService(const Words& w) {
    if (host.deviceOpen) problem("HostOpenDevice while device 5 is open");
    // Keeps the handle, not an address, and does not look it up here; HostRenderGraphic does that
    // at each call and rejects the list if the object is no longer live.
    host.openedDeviceObject = w.doubleWord(0);
    host.deviceOpen = true;
    // The cast keeps the handle in the low word of the result, with the high word 0.
    return uint16_t(HOST_DEVICE_HANDLE);
}

uint32_t closeDeviceService(const Words& w) {
    checkDevice(int16_t(w[0]), "HostCloseDevice");
    host.deviceOpen = false;
    return 0;
}

uint32_t beginGraphicService(const Words& w) {
    // Nothing is prepared or drawn at this point; the drawing is all done in HostRenderGraphic.
    checkDevice(int16_t(w[0]), "HostBeginGraphic");
    return 0;
}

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
// The offset is pasted into the function name as spelled, giving vchostService0x04, so the
// spelling and the C linkage must match what the stubs call. The log line is written after the
// handler, because it includes the result, and so any memory it reads is as the handler left it.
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
    // Forgets every row without freeing anything, so what an earlier run still holds must be given
    // back first. It also clears the log pointer, so hostSetLog has to come after it.
    host = HostState{};
    // Numbering starts above 0 because 0 means no object, in slots and in results alike.
    host.nextHandle = FIRST_HANDLE;
    host.nextFile = FIRST_FILE;
    TextBuilder(host.folder, sizeof host.folder).text(fontFolder);
    uint16_t codeSegment;
    asm("movw %%cs, %0" : "=r"(codeSegment));
    // The pairs end at offset 0. Offsets count bytes and the table holds words, so service 0x24
    // fills entries 18 and 19, offset first and then this program's code segment. Entries without
    // a stub stay 0:0.
    for (const uint16_t* stub = vchostServiceStubs; stub[0] != 0; stub += 2) {
        host.table[stub[0] / 2] = stub[1];
        host.table[stub[0] / 2 + 1] = codeSegment;
    }
}

// Points into the host state itself, so a later hostInstall changes the table the driver already
// holds.
FarPtr hostServicesTable() { return nearToFar(host.table); }

// The writer is borrowed and must outlast the calls logged to it; null turns logging off.
void hostSetLog(FileWriter* log) { host.log = log; }

uint32_t farCall(FarPtr procedure, const uint16_t* words, uint16_t count) {
    return vchostFarCall(farPtrToU32(procedure), words, count);
}

}  // namespace dos
