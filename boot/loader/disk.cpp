// The BIOS's disks through the LBA calls (INT 13h 42h/43h), and copies to and from far memory.
#include "boot/loader/loader.h"

namespace boot {

namespace {

// The disk address packet of the extended INT 13h calls, read by the BIOS at DS:SI. Field order
// and the 16-byte size are fixed, so nothing may be added or reordered.
struct Packet {
    uint8_t size;
    uint8_t zero;
    uint16_t sectors;
    uint16_t offset;
    uint16_t segment;
    uint32_t lbaLow;
    uint32_t lbaHigh;
};

// The one sector held in memory. When dirty is set, bytes is newer than the disk and must be
// written before the slot takes another sector.
struct Cache {
    uint8_t drive;
    bool dirty;
    uint32_t lba;
    uint8_t bytes[SECTOR_BYTES];
};

constinit Packet packet{};
constinit Cache cache{};

uint16_t dataSegment() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// Moves one sector, trying up to three times with a disk reset (AH=0) after each failure. Carry
// set by the BIOS means failure. The packet is rebuilt for each attempt, and buffer must lie in
// the loader's data segment because only its 16-bit offset is passed.
bool transfer(uint8_t function, uint8_t drive, uint32_t lba, const void* buffer) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        packet =
            Packet{16, 0, 1, uint16_t(reinterpret_cast<uintptr_t>(buffer)), dataSegment(), lba, 0};
        uint16_t ax = uint16_t(function << 8);
        bool failed;
        asm volatile("int $0x13"
                     : "+a"(ax), "=@ccc"(failed)
                     : "d"(uint16_t(drive)), "S"(&packet)
                     : "memory", "cc");
        if (!failed) return true;
        uint16_t reset = 0;
        asm volatile("int $0x13" : "+a"(reset) : "d"(uint16_t(drive)) : "memory", "cc");
    }
    return false;
}

}  // namespace

bool readSector(uint8_t drive, uint32_t lba, void* buffer) {
    return transfer(0x42, drive, lba, buffer);
}

bool writeSector(uint8_t drive, uint32_t lba, const void* buffer) {
    return transfer(0x43, drive, lba, buffer);
}

bool flushCache() {
    if (!cache.dirty) return true;
    // Cleared before the write, so a failed write is reported to this caller and not tried again
    // by the next flush.
    cache.dirty = false;
    return writeSector(cache.drive, cache.lba, cache.bytes);
}

// The returned pointer holds only until the next call for a different sector, which reuses the
// same bytes. With fresh set, a sector not yet cached is zeroed instead of read.
uint8_t* cachedSector(uint8_t drive, uint32_t lba, bool fresh) {
    if (cache.drive == drive && cache.lba == lba) return cache.bytes;
    if (!flushCache()) return nullptr;
    // While the slot is being refilled it belongs to no drive, so a failed read cannot leave
    // half-changed bytes that a later call would take for the old sector.
    cache.drive = NO_DRIVE;
    if (fresh) {
        for (uint8_t& byte : cache.bytes) byte = 0;
    } else if (!readSector(drive, lba, cache.bytes)) {
        return nullptr;
    }
    cache.drive = drive;
    cache.lba = lba;
    return cache.bytes;
}

void markDirty() { cache.dirty = true; }

FarPtr nearToFar(const void* p) {
    return FarPtr{uint16_t(reinterpret_cast<uintptr_t>(p)), dataSegment()};
}

// Gives an offset of 0 to 15, so almost 64 KB can follow without the offset wrapping: linear
// 12345h becomes 1234:0005. The address must lie below 1 MB.
FarPtr normalised(uint32_t linear) { return FarPtr{uint16_t(linear & 15), uint16_t(linear >> 4)}; }

// DS is switched only around the copy. The target is addressed through ES, which must already be
// the loader's data segment.
void copyFromFar(void* to, FarPtr from, uint16_t count) {
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
                 : "+D"(to), "+S"(from.offset), "+c"(count)
                 : "r"(from.segment)
                 : "memory");
}

void copyToFar(FarPtr to, const void* from, uint16_t count) {
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
                 : "+D"(to.offset), "+S"(from), "+c"(count)
                 : "r"(to.segment)
                 : "memory");
}

void fillFar(FarPtr to, uint8_t value, uint16_t count) {
    asm volatile("pushw %%es\n\tmovw %w2, %%es\n\trep stosb\n\tpopw %%es"
                 : "+D"(to.offset), "+c"(count)
                 : "r"(to.segment), "a"(value)
                 : "memory");
}

// Needs bytes to be at least 1. Without a zero within the limit, the last byte is overwritten with
// one and the result is false, so the text is cut but terminated.
bool stringFromFar(char* to, FarPtr from, uint16_t bytes) {
    for (uint16_t i = 0; i < bytes; ++i) {
        char c;
        copyFromFar(&c, farAdd(from, i), 1);
        to[i] = c;
        if (c == 0) return true;
    }
    to[bytes - 1] = 0;
    return false;
}

}  // namespace boot
