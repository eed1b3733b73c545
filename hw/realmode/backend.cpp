// The real-mode backend of hw/hw.h: what the inline accessors of access.h do not cover.
// Built only into the 16-bit image.
#include "frame/entries.h"
#include "hw/hw.h"

// In image/entry.S: the far call out on the host's stack.
extern "C" uint32_t vgacellCallOut(uint32_t procedure, const uint16_t* words, uint32_t count);

// The image's code segment holds the stubs' offsets by procedure id here (image/thunks.cpp).
constexpr uint16_t PROCEDURE_OFFSETS = 0x6A;

namespace hw {

void copyFar(FarPtr destination, FarPtr source, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) pokeb(farAdd(destination, i), peekb(farAdd(source, i)));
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
    asm volatile("int $0x10"
                 : "+a"(ax)
                 : "b"(bx)
                 : "ecx", "edx", "esi", "edi", "memory", "cc");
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
