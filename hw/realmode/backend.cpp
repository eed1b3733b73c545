// The real-mode backend of hw/hw.h: what the inline accessors of access.h do not cover.
// Built only into the 16-bit image.
#include "frame/entries.h"
#include "hw/hw.h"

// In image/entry.S: the far call out on the host's stack.
extern "C" uint32_t vgacellCallOut(uint32_t procedure, const uint16_t* words, uint32_t count);

// The image's code segment holds the stubs' offsets by procedure id here (image/thunks.cpp).
constexpr uint16_t PROCEDURE_OFFSETS = 0x6A;

namespace hw {

// One byte per step, each read before its write: through the window in write mode 1 every
// byte's read loads the latches that its write stores, so wider moves would copy wrongly.
// DS and ES are the compiler's; they are given back before the asm ends.
void copyFar(FarPtr destination, FarPtr source, uint16_t count) {
    uint16_t to = destination.offset;
    uint16_t from = source.offset;
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%es\n\tmovw %w4, %%ds\n\t"
        "rep movsb\n\tpopw %%es\n\tpopw %%ds"
        : "+D"(to), "+S"(from), "+c"(count)
        : "r"(destination.segment), "r"(source.segment)
        : "memory");
}

// Four bytes a step, then the one to three left over; the window splits every store into
// its bytes at ascending addresses. The run stays within the segment.
void fillFar(FarPtr destination, uint8_t value, uint16_t count) {
    uint16_t to = destination.offset;
    const uint32_t pattern = uint32_t(value) * 0x01010101u;
    uint16_t rest;
    asm volatile(
        "pushw %%es\n\tmovw %w4, %%es\n\tmovw %%cx, %w2\n\tshrw $2, %%cx\n\trep stosl\n\t"
        "movw %w2, %%cx\n\tandw $3, %%cx\n\trep stosb\n\tpopw %%es"
        : "+D"(to), "+c"(count), "=&r"(rest)
        : "a"(pattern), "r"(destination.segment)
        : "memory");
}

// The BIOS may change any register but the segment registers and SP; the clobbers say so.
void biosSetMode(uint8_t mode) {
    uint16_t ax = mode;  // AH = 00h
    asm volatile("int $0x10" : "+a"(ax) : : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

uint8_t biosGetMode() {
    uint16_t ax = 0x0F00;
    asm volatile("int $0x10" : "+a"(ax) : : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    return uint8_t(ax);
}

void biosSetPaletteRegister(uint8_t index, uint8_t value) {
    uint16_t ax = 0x1000;
    const uint16_t bx = uint16_t(value << 8 | index);  // BL register, BH value
    asm volatile("int $0x10" : "+a"(ax) : "b"(bx) : "ecx", "edx", "esi", "edi", "memory", "cc");
}

uint32_t farCallWords(FarPtr procedure, const uint16_t* words, uint16_t count) {
    return vgacellCallOut(farPtrToU32(procedure), words, count);
}

// A near pointer of the image is an offset in the data segment, DS.
FarPtr dataAddress(const void* member) {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return FarPtr{uint16_t(reinterpret_cast<uint32_t>(member)), segment};
}

// The thunks live in the code segment, which the host relocated to wherever CS now is.
FarPtr procedureAddress(uint16_t procedureId) {
    uint16_t segment;
    uint16_t offset;
    asm("movw %%cs, %0\n\tmovw %%cs:%c2(,%3,2), %1"
        : "=&r"(segment), "=r"(offset)
        : "i"(PROCEDURE_OFFSETS), "r"(uint32_t(procedureId)));
    return FarPtr{offset, segment};
}

// A halt leaves the reason in DS:SI for whoever inspects the stopped machine.
void halt(const char* what) {
    for (;;) asm volatile("cli\n\thlt" : : "S"(what) : "memory");
}

}  // namespace hw
