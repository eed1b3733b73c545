// Placeholder native backend until the bench's address space lands.
#include <cstdio>
#include <cstdlib>

#include "hw/hw.h"

namespace hw {
uint8_t peekb(FarPtr) { return 0; }
uint16_t peekw(FarPtr) { return 0; }
void pokeb(FarPtr, uint8_t) {}
void pokew(FarPtr, uint16_t) {}
void copyFar(FarPtr, FarPtr, uint16_t) {}
void outb(uint16_t, uint8_t) {}
void outw(uint16_t, uint16_t) {}
uint8_t inb(uint16_t) { return 0xFF; }
void biosSetMode(uint8_t) {}
uint8_t biosGetMode() { return 3; }
void biosSetPaletteRegister(uint8_t, uint8_t) {}
uint32_t farCallWords(FarPtr, const uint16_t*, uint16_t) { return 0; }
FarPtr dataAddress(const void*) { return NULL_FAR_PTR; }
FarPtr procedureAddress(uint16_t) { return NULL_FAR_PTR; }
void halt(const char* what) {
    std::fprintf(stderr, "driver halted: %s\n", what);
    std::abort();
}
}  // namespace hw
