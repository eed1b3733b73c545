/*
 * Wraps DOS and BIOS interrupts in inline assembly and folds the carry flag into a plain failure
 * value: DOS_FAILED, false or segment 0. Two helpers carry the simple file calls, one for
 * arguments in the data segment and one that swaps DS for the segment of a far buffer. The far
 * read and write loops build on the second to move blocks larger than a segment. No state is kept
 * between calls, so handles and segments belong to the caller.
 */
#include "dos/dos.h"

#include "hw/realmode/bios.h"

namespace dos {

namespace {

constexpr uint8_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint8_t ATTRIBUTE_VOLUME = 0x08;
// Well under 64 KB, so a chunk that starts at offset 0 to 15 ends by 0x800F and cannot wrap within
// its segment.
constexpr uint16_t CHUNK_BYTES = 0x8000;

// AX in, AX out, carry = failure; DX the near path or buffer offset.
int32_t fileCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(bx), "c"(cx), "d"(dx) : "memory");
    // AX is widened without sign, so a full count of 0xFFFF comes back as 65535 and stays distinct
    // from DOS_FAILED.
    return failed ? DOS_FAILED : int32_t(ax);
}

// The same with DS:DX the far buffer.
int32_t farBufferCall(uint16_t ax, uint16_t bx, uint16_t cx, FarPtr buffer) {
    bool failed;
    // DS must be back before the compiler's own code touches data again. Neither the pop nor the
    // moves change the flags, so the carry DOS set is still there for the output.
    asm volatile("pushw %%ds\n\tmovw %w[segment], %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"(bx), "c"(cx), "d"(buffer.offset), [segment] "S"(buffer.segment)
                 : "memory");
    return failed ? DOS_FAILED : int32_t(ax);
}

uint16_t nearOffset(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

uint16_t dataSegment() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// Pairs the offset with DS, so an array on the stack may be passed only while the stack lies in
// the data segment.
FarPtr nearToFar(const void* p) { return FarPtr{nearOffset(p), dataSegment()}; }

uint16_t allocateParagraphs(uint16_t paragraphs) {
    uint16_t ax = 0x4800;
    uint16_t bx = paragraphs;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(failed) : : "memory");
    // On failure AX holds a DOS error code, which must not pass for a segment.
    return failed ? 0 : ax;
}

uint16_t largestFreeParagraphs() {
    uint16_t ax = 0x4800;
    // A request for 0xFFFF paragraphs, almost 1 MB, cannot be met. DOS refuses it and leaves the
    // size of the largest free block in BX, so nothing is allocated here.
    uint16_t bx = 0xFFFF;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx) : : "memory", "cc");
    return bx;
}

void freeSegment(uint16_t segment) {
    uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(ax)
                 : "r"(segment)
                 : "memory", "cc");
}

bool resizeSegment(uint16_t segment, uint16_t paragraphs) {
    uint16_t ax = 0x4A00;
    uint16_t bx = paragraphs;
    bool failed;
    // BX is an output too, because DOS overwrites it with the largest possible size when the block
    // cannot grow.
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(ax), "+b"(bx), "=@ccc"(failed)
                 : "r"(segment)
                 : "memory");
    return !failed;
}

int32_t openFile(const char* path) { return fileCall(0x3D00, 0, 0, nearOffset(path)); }

// An existing file of that name is cut to zero length.
int32_t createFile(const char* path) { return fileCall(0x3C00, 0, 0, nearOffset(path)); }

int32_t readFile(uint16_t handle, FarPtr buffer, uint16_t count) {
    return farBufferCall(0x3F00, handle, count, buffer);
}

int32_t writeFile(uint16_t handle, FarPtr buffer, uint16_t count) {
    return farBufferCall(0x4000, handle, count, buffer);
}

bool closeFile(uint16_t handle) { return fileCall(0x3E00, handle, 0, 0) != DOS_FAILED; }

int32_t seekFile(uint16_t handle, uint32_t offset, bool fromEnd) {
    uint16_t ax = fromEnd ? 0x4202 : 0x4200;
    uint16_t dx = uint16_t(offset);
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "+d"(dx), "=@ccc"(failed)
                 : "b"(handle), "c"(uint16_t(offset >> 16))
                 : "memory");
    // DOS returns the position in DX:AX: DX = 1 and AX = 0x0200 give 0x10200.
    return failed ? DOS_FAILED : int32_t(uint32_t(dx) << 16 | ax);
}

namespace {

// INT 21h AX=4300h: the attributes of what path names, or false where DOS finds nothing.
bool attributesOf(const char* path, uint16_t& attributes) {
    uint16_t ax = 0x4300;
    uint16_t cx = 0;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "+c"(cx), "=@ccc"(failed)
                 : "d"(nearOffset(path))
                 : "memory");
    // Set even on failure, so callers test the result before they look at the bits.
    attributes = cx;
    return !failed;
}

}  // namespace

bool isFile(const char* path) {
    uint16_t attributes = 0;
    return attributesOf(path, attributes) &&
           (attributes & (ATTRIBUTE_DIRECTORY | ATTRIBUTE_VOLUME)) == 0;
}

bool isDirectory(const char* path) {
    uint16_t attributes = 0;
    return attributesOf(path, attributes) && (attributes & ATTRIBUTE_DIRECTORY) != 0;
}

bool trueName(const char* path, char* name) {
    uint16_t ax = 0x6000;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "S"(nearOffset(path)), "D"(nearOffset(name))
                 : "memory");
    return !failed;
}

bool makeDirectory(const char* path) { return fileCall(0x3900, 0, 0, nearOffset(path)) >= 0; }

int32_t readFar(uint16_t handle, uint16_t segment, uint32_t bytes) {
    uint32_t done = 0;
    while (done < bytes) {
        const uint32_t left = bytes - done;
        const uint16_t count = uint16_t(left < CHUNK_BYTES ? left : CHUNK_BYTES);
        // Each chunk starts at offset 0 of its own segment, 32 KB on from the last.
        const FarPtr at{uint16_t(done & 15), uint16_t(segment + (done >> 4))};
        // After one full chunk done is 0x8000, so the next read goes to segment + 0x800.
        const int32_t got = readFile(handle, at, count);
        if (got < 0) return DOS_FAILED;
        done += uint32_t(got);
        // A short read means the end of the file. The caller gets the smaller total, not a
        // failure, and has to compare it with what it asked for.
        if (got < count) break;
    }
    return int32_t(done);
}

bool writeFar(uint16_t handle, FarPtr buffer, uint32_t bytes) {
    uint32_t done = 0;
    const uint32_t start = linearAddress(buffer);
    while (done < bytes) {
        const uint32_t left = bytes - done;
        const uint16_t count = uint16_t(left < CHUNK_BYTES ? left : CHUNK_BYTES);
        const uint32_t linear = start + done;
        // Rebuilt from the linear address for each chunk, which keeps the offset below 16 whatever
        // the buffer's own offset was: linear 0x12345 becomes 1234:0005.
        const FarPtr at{uint16_t(linear & 15), uint16_t(linear >> 4)};
        // A full disk gives a smaller count without carry, so comparing with count catches that as
        // well as DOS_FAILED.
        if (writeFile(handle, at, count) != count) return false;
        done += count;
    }
    return true;
}

void setVideoMode(uint8_t mode) { hw::realmode::biosSetMode(mode); }

// Bit 7 only records that the mode was set without clearing memory: 0x92 is still mode 0x12.
uint8_t videoMode() { return uint8_t(hw::realmode::biosGetMode() & 0x7F); }

void waitForKey() {
    uint16_t ax = 0;
    // Function 0 blocks until a key is there and takes it out of the BIOS buffer; its code is
    // dropped.
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
}

}  // namespace dos
