// Files: the image's table (read only) and the data disk's outputs, one folder tree of names
// on drive C: with no current folder but the root. An output of a name hides an input of it.
#include "boot/loader/loader.h"

namespace boot {

namespace {

// With numbers 0 to 4 kept for devices, 5 to 19 remain: fifteen files open at once.
constexpr uint16_t HANDLES = 20;
constexpr uint16_t FIRST_FILE_HANDLE = 5;  // 0-4: the console, aux and printer devices
constexpr uint16_t STDIN = 0;
constexpr uint16_t STDOUT = 1;
constexpr uint16_t STDERR = 2;

// An open file. output selects which table index refers to, outputs or inputs. Two handles on one
// file have separate positions but share its size through the table entry.
struct Handle {
    bool used;
    bool output;
    bool writable;
    uint16_t index;
    uint32_t position;
};

// Where a file's bytes lie, whichever disk it is on. bytes points at the size in the live table
// entry, so a write that grows the file is seen at once through every other handle on it.
struct Place {
    uint8_t drive;
    uint32_t lba;
    uint32_t* bytes;
    uint32_t capacity;
};

constinit uint8_t bootDrive = NO_DRIVE;
constinit uint8_t dataDrive = NO_DRIVE;
constinit uint32_t headerLba = 0;
constinit ImageHeader header{};
// The one buffer behind imageRun; the next call overwrites it.
constinit Run run{};
constinit Entry inputs[MAX_INPUTS]{};
// Stays zero when no data disk is found, so loops over outputCount then find no outputs.
constinit DataHeader data{};
constinit Entry outputs[MAX_OUTPUTS]{};
constinit Handle handles[HANDLES]{};
// Index of the current run's console record in outputs, or -1 when console text is not recorded.
constinit int16_t consoleOutput = -1;
constinit uint16_t currentRun = 0;
constinit char closedName[NAME_BYTES]{};

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool startsWith(const char* name, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != 0; ++i)
        if (name[i] != prefix[i]) return false;
    return true;
}

// A name within (directly or deeper) folder: "A\B" within "A"; everything within the root "".
bool within(const char* name, const char* folder) {
    if (folder[0] == 0) return name[0] != 0;
    return startsWith(name, folder) && name[lengthOf(folder)] == '\\';
}

// Console records are passed over, so a program can neither open one nor clash with its name.
int16_t findOutput(const char* name) {
    for (uint16_t i = 0; i < data.outputCount; ++i)
        if ((outputs[i].flags & ENTRY_CONSOLE) == 0 && equal(outputs[i].name, name))
            return int16_t(i);
    return -1;
}

// Cuts the name at its last backslash: "A\B\C.TXT" gives "A\B". A name without one leaves the
// empty string, which is the root and always exists.
bool parentExists(const char* name) {
    char parent[NAME_BYTES];
    size_t cut = 0;
    for (size_t i = 0; name[i] != 0; ++i) {
        parent[i] = name[i];
        if (name[i] == '\\') cut = i;
    }
    parent[cut] = 0;
    return isDirectory(parent);
}

// Entries start in sector 1, after the header. The whole sector is fetched first because its other
// entries must survive the write. If the cache held changed file data, fetching writes that out,
// so the data reaches the disk before the entry giving its size.
bool writeOutputEntry(uint16_t index) {
    uint8_t* sector = cachedSector(dataDrive, 1 + index / ENTRIES_PER_SECTOR);
    if (sector == nullptr) return false;
    markDirty();
    const uint8_t* from = reinterpret_cast<const uint8_t*>(&outputs[index]);
    uint8_t* to = sector + (index % ENTRIES_PER_SECTOR) * sizeof(Entry);
    for (size_t i = 0; i < sizeof(Entry); ++i) to[i] = from[i];
    return flushCache();
}

bool writeDataHeader() {
    uint8_t* sector = cachedSector(dataDrive, 0);
    if (sector == nullptr) return false;
    // Bytes of sector 0 beyond the header structure stay as they were read.
    markDirty();
    const uint8_t* from = reinterpret_cast<const uint8_t*>(&data);
    for (size_t i = 0; i < sizeof data; ++i) sector[i] = from[i];
    return flushCache();
}

// Takes the next slot of the data disk. Slots have a fixed size and are not given back during a
// session. Returns -1 when all are taken or a write fails.
int16_t newOutput(const char* name, uint32_t flags) {
    if (data.outputCount >= data.slotCount) return -1;
    const uint16_t index = uint16_t(data.outputCount++);
    Entry& entry = outputs[index];
    for (size_t i = 0; i < NAME_BYTES; ++i) entry.name[i] = 0;
    append(entry.name, NAME_BYTES, name);
    // Slot places follow from the index alone: with dataStart 9 and slots of 100 sectors, index 2
    // begins at sector 209.
    entry.lba = data.dataStart + index * data.slotSectors;
    entry.bytes = 0;
    entry.flags = flags;
    entry.run = currentRun;
    // The entry goes to disk before the header that counts it, so the header on disk does not
    // count a slot whose entry was not written.
    if (!writeOutputEntry(index) || !writeDataHeader()) return -1;
    return int16_t(index);
}

// An output may grow to its whole slot; an input's capacity is just its present size.
Place placeOf(const Handle& h) {
    if (h.output) {
        Entry& e = outputs[h.index];
        return Place{dataDrive, e.lba, &e.bytes, data.slotSectors * SECTOR_BYTES};
    }
    Entry& e = inputs[h.index];
    return Place{bootDrive, e.lba, &e.bytes, e.bytes};
}

// Normalises the address for each piece, so a program's buffer may cross a 64 KB offset boundary:
// 1234:FFF0 plus 20h becomes 2235:0000.
FarPtr advanced(FarPtr p, uint32_t bytes) { return normalised(linearAddress(p) + bytes); }

// Copies piece by piece, each within one sector. With 512-byte sectors, reading 100 bytes from
// position 500 takes 12 bytes, then 88 from the next sector. End of file shortens the count,
// giving 0 when position is already there. position moves on with each piece copied.
int32_t readPlace(const Place& place, uint32_t& position, FarPtr buffer, uint16_t count) {
    uint32_t done = 0;
    while (done < count && position < *place.bytes) {
        const uint32_t within = position % SECTOR_BYTES;
        uint32_t n = SECTOR_BYTES - within;
        if (n > count - done) n = count - done;
        if (n > *place.bytes - position) n = *place.bytes - position;
        const uint8_t* sector = cachedSector(place.drive, place.lba + position / SECTOR_BYTES);
        // Once something was copied, a disk error is reported as a short count; the error code is
        // returned only when nothing was.
        if (sector == nullptr) return done > 0 ? int32_t(done) : -int32_t(DOS_ACCESS_DENIED);
        copyToFar(advanced(buffer, done), sector + within, uint16_t(n));
        done += n;
        position += n;
    }
    return int32_t(done);
}

// Works like readPlace but stops at the slot's capacity, so a full slot shows as a count smaller
// than asked. Only the entry in memory learns the new size here; closeFile or recordExit puts it
// on disk.
int32_t writePlace(const Place& place, uint32_t& position, FarPtr buffer, uint16_t count) {
    uint32_t done = 0;
    while (done < count && position < place.capacity) {
        const uint32_t within = position % SECTOR_BYTES;
        uint32_t n = SECTOR_BYTES - within;
        if (n > count - done) n = count - done;
        if (n > place.capacity - position) n = place.capacity - position;
        // A sector wholly rewritten, or past the end, is not read first.
        const bool fresh = n == SECTOR_BYTES || position - within >= *place.bytes;
        uint8_t* sector = cachedSector(place.drive, place.lba + position / SECTOR_BYTES, fresh);
        if (sector == nullptr) return done > 0 ? int32_t(done) : -int32_t(DOS_ACCESS_DENIED);
        // Must come before the next cachedSector call, which would otherwise discard this sector
        // unwritten.
        markDirty();
        copyFromFar(sector + within, advanced(buffer, done), uint16_t(n));
        done += n;
        position += n;
        if (position > *place.bytes) *place.bytes = position;
    }
    return int32_t(done);
}

// Gives the lowest free number, as DOS programs expect, positioned at the file's start.
int32_t newHandle(bool output, bool writable, uint16_t index) {
    for (uint16_t h = FIRST_FILE_HANDLE; h < HANDLES; ++h) {
        if (!handles[h].used) {
            handles[h] = Handle{true, output, writable, index, 0};
            return h;
        }
    }
    return -int32_t(DOS_TOO_MANY_FILES);
}

// Returns null for device numbers, numbers out of range and closed handles, so callers check only
// this one result.
Handle* fileHandle(uint16_t handle) {
    if (handle < FIRST_FILE_HANDLE || handle >= HANDLES || !handles[handle].used) return nullptr;
    return &handles[handle];
}

}  // namespace

// Reads the image's tables into memory, then looks for a data disk. False means the image cannot
// be used; a missing data disk is no failure and only leaves programs unable to create files.
bool mountDisks(uint8_t drive) {
    bootDrive = drive;
    uint8_t* sector = cachedSector(bootDrive, 0);
    if (sector == nullptr) return false;
    // The boot sector stores the loader's length in sectors, low byte first. The image header
    // follows the loader: bytes 14h 00h mean 20 sectors, so the header is in sector 21.
    const uint16_t loaderSectors =
        uint16_t(sector[MBR_LOADER_SECTORS] | sector[MBR_LOADER_SECTORS + 1] << 8);
    headerLba = 1u + loaderSectors;
    sector = cachedSector(bootDrive, headerLba);
    if (sector == nullptr) return false;
    const uint8_t* from = sector;
    uint8_t* to = reinterpret_cast<uint8_t*>(&header);
    for (size_t i = 0; i < sizeof header; ++i) to[i] = from[i];
    // The counts are checked before the file table is read, since they bound the writes into the
    // fixed array inputs.
    if (!equal(header.magic, IMAGE_MAGIC) || header.version != FORMAT_VERSION ||
        header.fileCount > MAX_INPUTS || header.runCount > MAX_RUNS)
        return false;
    for (uint32_t i = 0; i < header.fileCount; ++i) {
        sector = cachedSector(bootDrive, header.fileTableLba + i / ENTRIES_PER_SECTOR);
        if (sector == nullptr) return false;
        from = sector + (i % ENTRIES_PER_SECTOR) * sizeof(Entry);
        to = reinterpret_cast<uint8_t*>(&inputs[i]);
        for (size_t b = 0; b < sizeof(Entry); ++b) to[b] = from[b];
        // The name searches run until a zero byte, so each name is given one whatever the disk
        // held.
        inputs[i].name[NAME_BYTES - 1] = 0;
    }
    // The data disk: the first other hard disk whose first sector says it is one. No other
    // disk is ever written.
    uint8_t disks = 0;
    copyFromFar(&disks, FarPtr{0x475, 0}, 1);  // the BIOS data area's hard disk count
    // Hard disks are numbered from 80h; at most the first four are tried.
    for (uint8_t d = 0x80; d < 0x80 + disks && d < 0x84; ++d) {
        if (d == bootDrive) continue;
        sector = cachedSector(d, 0);
        if (sector == nullptr) continue;
        const DataHeader* h = reinterpret_cast<const DataHeader*>(sector);
        // dataStart must lie beyond the header sector and the entry table. With 4 entries to a
        // sector, 10 slots need 3 table sectors, so data may start at sector 4 at the earliest.
        if (equal(h->magic, DATA_MAGIC) && h->version == FORMAT_VERSION &&
            h->slotCount <= MAX_OUTPUTS && h->slotSectors > 0 &&
            h->dataStart >= 1 + (h->slotCount + ENTRIES_PER_SECTOR - 1) / ENTRIES_PER_SECTOR) {
            // Copied out of the cache at once, because h points into bytes that the next sector
            // fetched replaces.
            data = *h;
            dataDrive = d;
            break;
        }
    }
    if (dataDrive != NO_DRIVE) {
        // Each boot starts with an empty output table, so outputs of an earlier session are no
        // longer listed and their slots are used again.
        data.runsDone = 0;
        data.outputCount = 0;
        for (uint8_t& code : data.exitCodes) code = EXIT_NOT_RUN;
        // A disk that refuses this first write is treated as absent, so later calls fail cleanly
        // through hasDataDisk.
        if (!writeDataHeader()) dataDrive = NO_DRIVE;
    }
    return true;
}

const ImageHeader& imageHeader() { return header; }

const Run& imageRun(uint16_t index) {
    // Runs follow the header, which takes up the first place of Run size, hence index + 1. If a
    // Run were 128 bytes, index 3 would give offset 512, the start of the next sector. A run must
    // lie within one sector, since only one is fetched.
    const uint32_t offset = (index + 1u) * sizeof(Run);
    const uint8_t* sector = cachedSector(bootDrive, headerLba + offset / SECTOR_BYTES);
    uint8_t* to = reinterpret_cast<uint8_t*>(&run);
    for (size_t i = 0; i < sizeof run; ++i)
        to[i] = sector == nullptr ? 0 : sector[offset % SECTOR_BYTES + i];
    run.program[PROGRAM_BYTES - 1] = 0;
    run.tail[TAIL_BYTES - 1] = 0;
    return run;
}

bool hasDataDisk() { return dataDrive != NO_DRIVE; }

// Gives one spelling for each file: upper case, backslashes, no drive and no leading separator.
// "c:\data\.\sub\..\file.txt" becomes "DATA\FILE.TXT". The root gives the empty string. name needs
// NAME_BYTES, and may hold a partial result when false is returned.
bool canonicalName(const char* path, char* name) {
    const char* p = path;
    if (p[0] != 0 && p[1] == ':') {
        if (upper(p[0]) != 'C') return false;
        p += 2;
    }
    size_t length = 0;
    name[0] = 0;
    while (*p != 0) {
        while (*p == '\\' || *p == '/') ++p;
        if (*p == 0) break;
        char part[NAME_BYTES];
        size_t n = 0;
        while (*p != 0 && *p != '\\' && *p != '/') {
            const char c = upper(*p++);
            if (c < ' ' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
                return false;
            if (n + 1 >= sizeof part) return false;
            part[n++] = c;
        }
        part[n] = 0;
        if (equal(part, ".")) continue;
        if (equal(part, "..")) {
            while (length > 0 && name[length - 1] != '\\') --length;
            // Drops the separator too: from "A\B" the loop leaves "A\" and this leaves "A". At the
            // root there is nothing to remove, so ".." stays there.
            if (length > 0) --length;
            name[length] = 0;
            continue;
        }
        // Counts the separator, if one is needed, and the final zero before anything is written to
        // name.
        if (length + (length > 0 ? 1 : 0) + n + 1 > NAME_BYTES) return false;
        if (length > 0) name[length++] = '\\';
        for (size_t i = 0; i < n; ++i) name[length++] = part[i];
        name[length] = 0;
    }
    return true;
}

const Entry* findInput(const char* name) {
    for (uint32_t i = 0; i < header.fileCount; ++i)
        if (equal(inputs[i].name, name)) return &inputs[i];
    return nullptr;
}

// A folder exists when it has an entry of its own or merely when some file's name lies below it,
// so an image need not list its folders. Console records do not count.
bool isDirectory(const char* name) {
    if (name[0] == 0) return true;
    for (uint32_t i = 0; i < header.fileCount; ++i)
        if (within(inputs[i].name, name) ||
            (equal(inputs[i].name, name) && (inputs[i].flags & ENTRY_DIRECTORY) != 0))
            return true;
    for (uint32_t i = 0; i < data.outputCount; ++i) {
        if ((outputs[i].flags & ENTRY_CONSOLE) != 0) continue;
        if (within(outputs[i].name, name) ||
            (equal(outputs[i].name, name) && (outputs[i].flags & ENTRY_DIRECTORY) != 0))
            return true;
    }
    return false;
}

// Outputs are searched first, which is what makes them hide inputs. Opening an existing output for
// writing keeps its contents and starts at position 0.
int32_t openFile(const char* name, uint8_t access) {
    if (isDirectory(name)) return -int32_t(DOS_ACCESS_DENIED);
    // The low three bits of the access byte are the mode: 0 reads, other values ask to write. The
    // sharing bits above them are ignored.
    const bool writing = (access & 7) != 0;
    const int16_t output = findOutput(name);
    if (output >= 0) return newHandle(true, writing, uint16_t(output));
    const Entry* input = findInput(name);
    // DOS tells a missing file in an existing folder apart from a missing folder.
    if (input == nullptr)
        return -int32_t(parentExists(name) ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND);
    if (writing) return -int32_t(DOS_ACCESS_DENIED);
    return newHandle(false, false, uint16_t(input - inputs));
}

// Creating over an input leaves the image untouched and adds an output that hides it.
int32_t createFile(const char* name) {
    if (name[0] == 0 || isDirectory(name)) return -int32_t(DOS_ACCESS_DENIED);
    if (!parentExists(name)) return -int32_t(DOS_PATH_NOT_FOUND);
    if (!hasDataDisk()) return -int32_t(DOS_ACCESS_DENIED);
    int16_t output = findOutput(name);
    if (output >= 0) {
        // An existing output is emptied in place and keeps its slot, but now counts as the current
        // run's work.
        outputs[output].bytes = 0;
        outputs[output].run = currentRun;
        if (!writeOutputEntry(uint16_t(output))) return -int32_t(DOS_ACCESS_DENIED);
    } else {
        output = newOutput(name, 0);
        if (output < 0) return -int32_t(DOS_ACCESS_DENIED);
    }
    return newHandle(true, true, uint16_t(output));
}

// A folder uses up an output slot just as a file does.
int32_t makeDirectory(const char* name) {
    if (name[0] == 0 || isDirectory(name) || findOutput(name) >= 0 || findInput(name) != nullptr)
        return -int32_t(DOS_ACCESS_DENIED);
    if (!parentExists(name)) return -int32_t(DOS_PATH_NOT_FOUND);
    if (!hasDataDisk() || newOutput(name, ENTRY_DIRECTORY) < 0) return -int32_t(DOS_ACCESS_DENIED);
    return 0;
}

int32_t readFile(uint16_t handle, FarPtr buffer, uint16_t count) {
    // Standard input is always at its end; keys come through INT 16h instead.
    if (handle == STDIN) return 0;
    Handle* h = fileHandle(handle);
    if (h == nullptr) return -int32_t(DOS_BAD_HANDLE);
    return readPlace(placeOf(*h), h->position, buffer, count);
}

int32_t writeFile(uint16_t handle, FarPtr buffer, uint16_t count) {
    // Reported as fully written even when the console record has no room left, so a program never
    // sees a failed print.
    if (handle == STDOUT || handle == STDERR) {
        consoleWrite(buffer, count);
        return count;
    }
    Handle* h = fileHandle(handle);
    if (h == nullptr) return -int32_t(DOS_BAD_HANDLE);
    if (!h->writable) return -int32_t(DOS_ACCESS_DENIED);
    const Place place = placeOf(*h);
    if (count == 0) {  // DOS: a write of nothing cuts the file there
        *place.bytes = h->position;
        return 0;
    }
    return writePlace(place, h->position, buffer, count);
}

// Clears closedName on every call, so lastClosedOutput tells about the latest close only, and only
// when it was a writable output saved successfully.
int32_t closeFile(uint16_t handle) {
    closedName[0] = 0;
    if (handle < FIRST_FILE_HANDLE) return 0;
    Handle* h = fileHandle(handle);
    if (h == nullptr) return -int32_t(DOS_BAD_HANDLE);
    // The handle is free again even if saving fails; its index can still be read below, as nothing
    // reuses it in between.
    h->used = false;
    if (!h->output || !h->writable) return 0;
    // File data is written before the entry that states its size.
    if (!flushCache() || !writeOutputEntry(h->index)) return -int32_t(DOS_ACCESS_DENIED);
    append(closedName, NAME_BYTES, outputs[h->index].name);
    return 0;
}

// The file's end counts as 0 for whence 2: offset -10 in a 100-byte file gives 90. Positions past
// the end are accepted. Device handles succeed with position 0.
uint16_t seekFile(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position) {
    position = 0;
    if (handle < FIRST_FILE_HANDLE) return 0;
    Handle* h = fileHandle(handle);
    if (h == nullptr) return DOS_BAD_HANDLE;
    int32_t base = 0;
    if (whence == 1)
        base = int32_t(h->position);
    else if (whence == 2)
        base = int32_t(*placeOf(*h).bytes);
    else if (whence != 0)
        return DOS_BAD_FUNCTION;
    const int32_t target = whence == 0 ? offset : base + offset;
    // Only relative seeks can be negative; an absolute offset is taken as unsigned, so its top bit
    // is part of the position.
    if (whence != 0 && target < 0) return DOS_BAD_FUNCTION;
    h->position = uint32_t(target);
    position = h->position;
    return 0;
}

// For the end of a run, when the program may have left files open. The last flush covers console
// text, which has no handle in the table.
void closeAllFiles() {
    for (uint16_t h = FIRST_FILE_HANDLE; h < HANDLES; ++h)
        if (handles[h].used) closeFile(h);
    flushCache();
}

void beginRunOutputs(uint16_t runNumber) {
    // Must be set first, because newOutput stamps it into the console record.
    currentRun = runNumber;
    consoleOutput = hasDataDisk() ? newOutput("CONSOLE", ENTRY_CONSOLE) : -1;
}

// Sends each byte to the debug port and, if the image asks, to the screen, then appends the whole
// text to the run's console record.
void consoleWrite(FarPtr bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        char c;
        copyFromFar(&c, farAdd(bytes, i), 1);
        outb(CONSOLE_PORT, uint8_t(c));
        if ((imageHeader().flags & IMAGE_CONSOLE_ON_SCREEN) != 0) {
            uint16_t ax = uint16_t(0x0E00 | uint8_t(c));
            asm volatile("int $0x10" : "+a"(ax) : "b"(uint16_t(7)) : "memory", "cc");
        }
    }
    if (consoleOutput >= 0) {
        // A temporary handle placed at the record's present end makes this an append. It takes
        // none of the program's handles, and the record's size grows through placeOf's pointer.
        Handle h{true, true, true, uint16_t(consoleOutput), outputs[consoleOutput].bytes};
        writePlace(placeOf(h), h.position, bytes, count);
    }
}

void consoleText(const char* text) { consoleWrite(nearToFar(text), uint16_t(lengthOf(text))); }

// Run numbers start at 1, so run 1 uses exitCodes[0]. The console record's final size is saved
// here, and the header with runsDone goes last, after the data and entry it refers to.
void recordExit(uint16_t runNumber, uint8_t code) {
    flushCache();
    if (!hasDataDisk()) return;
    if (consoleOutput >= 0) writeOutputEntry(uint16_t(consoleOutput));
    if (runNumber >= 1 && runNumber <= sizeof data.exitCodes) data.exitCodes[runNumber - 1] = code;
    data.runsDone = runNumber;
    writeDataHeader();
}

const char* lastClosedOutput() { return closedName; }

}  // namespace boot
