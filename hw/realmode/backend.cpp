// The real-mode backend of hw/hw.h: what the inline accessors of access.h do not cover.
// Built only into the 16-bit image.
#include "frame/entries.h"
#include "hw/hw.h"
#include "hw/realmode/bios.h"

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

void fillFar(FarPtr destination, uint8_t value, uint16_t count) {
    realmode::fillFar(destination, value, count);
}

void biosSetMode(uint8_t mode) { realmode::biosSetMode(mode); }

uint8_t biosGetMode() { return realmode::biosGetMode(); }

void biosSetPaletteRegister(uint8_t index, uint8_t value) {
    realmode::biosSetPaletteRegister(index, value);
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
