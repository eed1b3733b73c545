// The driver core's whole view of the platform. Declared here, defined once per build:
// hw/native/ forwards to the bench's models, the 16-bit image reaches the real machine.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hw/far_ptr.h"

namespace hw {

// Memory through far pointers. The video window follows the VGA's latch, read-mode and
// write-mode rules; every other address is plain memory.
uint8_t peekb(FarPtr p);
uint16_t peekw(FarPtr p);
void pokeb(FarPtr p, uint8_t value);
void pokew(FarPtr p, uint16_t value);
// Copies count bytes front to back, one byte at a time (so the window sees byte accesses).
void copyFar(FarPtr destination, FarPtr source, uint16_t count);
// Stores value into count bytes at ascending addresses from destination (the window sees
// one byte write per byte, whatever width the stores have). The run must not pass the end
// of the segment: the image stores several bytes at a time.
void fillFar(FarPtr destination, uint8_t value, uint16_t count);

// Runs of far accesses with their segment loaded once per run instead of once per access,
// for the painters' row loops. After holdSource(segment), peekbHeld(offset, displacement)
// reads segment:(offset + displacement, 16-bit sum); after holdDestination(segment),
// pokebHeld(offset, value) writes segment:offset. A held source stands until the next
// holdSource or plain far access (peek, poke, copy, fill: they share its segment register);
// a held destination until the next holdDestination. The displacement must be a constant
// the compiler sees, as the 16-bit target folds it into the address.
void holdSource(uint16_t segment);
uint8_t peekbHeld(uint16_t offset, uint16_t displacement);
// Two bytes, the first in the low byte; they must not straddle the end of the segment.
uint16_t peekwHeld(uint16_t offset, uint16_t displacement);
// Writes the held source's segment:offset, and the source stays held: a byte stored beside
// the bytes a run reads (the text writers' cell bytes, in the block that holds the glyphs).
void pokebHeldSource(uint16_t offset, uint8_t value);
void holdDestination(uint16_t segment);
void pokebHeld(uint16_t offset, uint8_t value);
// pokebHeld of the high byte of a word: the 16-bit target stores it from its high byte
// register, with no shift.
void pokebHeldHigh(uint16_t offset, uint16_t value);

// Adds step to offset and tells whether the 16-bit sum carried past 0xFFFF: the
// bank-crossing test of every line loop. Inline in both builds (an add and a branch on the
// carry in the image), defined below.
inline bool addCarries(uint16_t& offset, uint16_t step);

// Port I/O. outw writes the low byte to port and the high byte to port + 1 in one access:
// for an index/data pair that is index in the low byte, value in the high byte.
void outb(uint16_t port, uint8_t value);
void outw(uint16_t port, uint16_t value);
uint8_t inb(uint16_t port);

// The three video BIOS calls (interrupt 10h).
void biosSetMode(uint8_t mode);                             // AH = 00h
uint8_t biosGetMode();                                      // AH = 0Fh, the AL it returns
void biosSetPaletteRegister(uint8_t index, uint8_t value);  // AX = 1000h

// A far call with argument words in push order (first argument first, a 32-bit value as
// two words with the high word first); the callee removes them. Returns DX:AX.
uint32_t farCallWords(FarPtr procedure, const uint16_t* words, uint16_t count);

template <typename... Words>
inline uint32_t farCall(FarPtr procedure, Words... words) {
    const uint16_t list[sizeof...(Words) + 1] = {uint16_t(words)..., 0};
    return farCallWords(procedure, list, uint16_t(sizeof...(Words)));
}

// The far address of an object inside the driver's own data segment, for values the
// driver hands to the host by address.
FarPtr dataAddress(const void* member);

// The far address of one of the driver's own far procedures (see frame/entries.h).
FarPtr procedureAddress(uint16_t procedureId);

// Stops the driver on a broken internal invariant: the host's assert natively, a halt on
// the 16-bit target.
[[noreturn]] void halt(const char* what);

}  // namespace hw

// The 16-bit image defines the accessors inline; the native backend its byte and held-segment
// ones inline and the others out of line.
#if defined(VGACELL_REALMODE)
#include "hw/realmode/access.h"
#else
#include "hw/native/access.h"
namespace hw {
inline bool addCarries(uint16_t& offset, uint16_t step) {
    const uint16_t next = uint16_t(offset + step);
    const bool carried = next < offset;
    offset = next;
    return carried;
}
}  // namespace hw
#endif

#define VGACELL_ASSERT(condition)                 \
    do {                                          \
        if (!(condition)) ::hw::halt(#condition); \
    } while (0)
