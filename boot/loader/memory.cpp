// DOS memory blocks: a chain of arena headers, each a paragraph before its block ('M', or 'Z'
// for the last; the owner's PSP, 0 for free; the size in paragraphs), from just above the
// loader to the top of conventional memory, as DOS keeps them.
#include "boot/loader/loader.h"

namespace boot {

namespace {

constexpr uint16_t ARENA_START = 0x1800;  // the loader's segment (0800h) and its 64 KB
constexpr uint8_t MIDDLE = 'M';
constexpr uint8_t LAST = 'Z';

struct Header {
    uint8_t type;
    uint16_t owner;
    uint16_t size;
} __attribute__((packed));

constinit uint16_t top = 0;

Header headerAt(uint16_t segment) {
    Header h;
    copyFromFar(&h, FarPtr{0, segment}, sizeof h);
    return h;
}

void putHeader(uint16_t segment, const Header& h) { copyToFar(FarPtr{0, segment}, &h, sizeof h); }

// Joins the free blocks that follow a free one into it.
void joinFree(uint16_t segment, Header& h) {
    while (h.owner == 0 && h.type == MIDDLE) {
        const uint16_t next = uint16_t(segment + 1 + h.size);
        const Header n = headerAt(next);
        if (n.owner != 0) break;
        h.size = uint16_t(h.size + 1 + n.size);
        h.type = n.type;
    }
    putHeader(segment, h);
}

// Makes a block of h.size > paragraphs two: paragraphs, and a free rest.
void split(uint16_t segment, Header& h, uint16_t paragraphs) {
    if (h.size <= paragraphs) return;
    const Header rest{h.type, 0, uint16_t(h.size - paragraphs - 1)};
    putHeader(uint16_t(segment + 1 + paragraphs), rest);
    h.type = MIDDLE;
    h.size = paragraphs;
    putHeader(segment, h);
}

// The header of the block at segment (the block's own), or 0 when no block starts there.
uint16_t findHeader(uint16_t block) {
    for (uint16_t at = ARENA_START;;) {
        const Header h = headerAt(at);
        if (h.type != MIDDLE && h.type != LAST) return 0;
        if (at + 1 == block) return at;
        if (h.type == LAST) return 0;
        at = uint16_t(at + 1 + h.size);
    }
}

}  // namespace

uint16_t memoryTop() {
    if (top == 0) {
        uint16_t kilobytes;
        asm volatile("int $0x12" : "=a"(kilobytes) : : "memory", "cc");
        if (kilobytes > 640) kilobytes = 640;
        top = uint16_t(kilobytes * 64);
    }
    return top;
}

void resetMemory() {
    putHeader(ARENA_START, Header{LAST, 0, uint16_t(memoryTop() - ARENA_START - 1)});
}

uint16_t allocateBlock(uint16_t paragraphs, uint16_t owner, uint16_t& largest) {
    largest = 0;
    for (uint16_t at = ARENA_START;;) {
        Header h = headerAt(at);
        if (h.type != MIDDLE && h.type != LAST) return 0;  // a chain the program overwrote
        if (h.owner == 0) {
            joinFree(at, h);
            if (h.size >= paragraphs) {
                split(at, h, paragraphs);
                h.owner = owner;
                putHeader(at, h);
                return uint16_t(at + 1);
            }
            if (h.size > largest) largest = h.size;
        }
        if (h.type == LAST) return 0;
        at = uint16_t(at + 1 + h.size);
    }
}

bool freeBlock(uint16_t segment) {
    const uint16_t at = findHeader(segment);
    if (at == 0) return false;
    Header h = headerAt(at);
    h.owner = 0;
    putHeader(at, h);
    return true;
}

uint16_t resizeBlock(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
    const uint16_t at = findHeader(segment);
    largest = 0;
    if (at == 0) return DOS_BAD_BLOCK;
    Header h = headerAt(at);
    const uint16_t owner = h.owner;
    // Grown over the free blocks that follow, then cut to the size asked for.
    h.owner = 0;
    joinFree(at, h);
    h.owner = owner;
    putHeader(at, h);
    if (h.size < paragraphs) {
        largest = h.size;
        return DOS_NO_MEMORY;
    }
    split(at, h, paragraphs);
    return 0;
}

void setOwner(uint16_t segment, uint16_t owner) {
    const uint16_t at = findHeader(segment);
    if (at == 0) return;
    Header h = headerAt(at);
    h.owner = owner;
    putHeader(at, h);
}

}  // namespace boot
