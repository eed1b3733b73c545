/*
 * Writes one recorded service call as text, appended to the caller's TextBuilder. serviceCallLine
 * puts the name first, then arguments and result each switch on the call's table offset to choose
 * a layout. Both take the pushed words through Words and follow far pointers through the
 * ServiceMemory callbacks. The record already carries its result, so memory is read as it stands
 * after the call.
 */
#include "formats/service_log.h"

#include "host/host_services.h"

namespace formats {

namespace {

constexpr uint16_t PATH_BYTES = 174;  // the driver's path buffer

// The argument words as pushed, with 32-bit values and far pointers high word first.
struct Words {
    const uint16_t* words;
    uint16_t count;
    // An index past the end reads as zero, so a record with fewer words than its service takes
    // still prints a full line.
    uint16_t operator[](uint16_t i) const { return i < count ? words[i] : 0; }
    uint32_t doubleWord(uint16_t first) const {
        return uint32_t((*this)[first]) << 16 | (*this)[uint16_t(first + 1)];
    }
    // The segment is pushed first but FarPtr takes its offset first, hence the swapped indices.
    FarPtr farPtr(uint16_t first) const {
        return FarPtr{(*this)[uint16_t(first + 1)], (*this)[first]};
    }
};

TextBuilder& farPtrText(TextBuilder& out, FarPtr p) {
    return out.hex(p.segment, 4).character(':').hex(p.offset, 4);
}

TextBuilder& wordText(TextBuilder& out, uint16_t value) { return out.text("0x").hex(value, 4); }

TextBuilder& doubleWordText(TextBuilder& out, uint32_t value) {
    // Four digits are the least shown and more come only as needed: 0x32 gives 0x0032, 0x12345
    // gives 0x12345. Stopping at eight also keeps the shift below 32 bits.
    uint16_t digits = 4;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    return out.text("0x").hex(value, digits);
}

void quotedByte(TextBuilder& out, uint8_t c) {
    // A quote or backslash gets its escape here and is then written by the last branch, being
    // printable. A newline takes the hex branch and becomes \x0A.
    if (c == '"' || c == '\\') out.character('\\');
    if (c < 0x20 || c >= 0x7F)
        out.text("\\x").hex(c, 2);
    else
        out.character(char(c));
}

// The zero-terminated string at a far pointer, quoted with the escapes of session strings;
// a path under paths.folder shown as paths.shownAs and the rest.
TextBuilder& quotedAt(TextBuilder& out, const ServiceMemory& memory, FarPtr at,
                      const ServicePaths* paths) {
    out.character('"');
    uint16_t from = 0;
    if (paths != nullptr && paths->folder != nullptr) {
        uint16_t n = 0;
        // A string shorter than the folder also stops the loop, because its zero differs from the
        // folder's next byte. Reaching the folder's own terminator therefore means that all of it
        // matched, with case counting.
        while (paths->folder[n] != 0 &&
               memory.byteAt(memory.context, farAdd(at, n)) == uint8_t(paths->folder[n]))
            ++n;
        if (paths->folder[n] == 0) {
            out.text(paths->shownAs);
            from = n;
        }
    }
    // The limit counts from the start of the string, replaced folder included, so a string with no
    // terminator still ends and gets its closing quote.
    for (uint16_t i = from; i < PATH_BYTES; ++i) {
        const uint8_t c = memory.byteAt(memory.context, farAdd(at, i));
        if (c == 0) break;
        quotedByte(out, c);
    }
    return out.character('"');
}

void arguments(TextBuilder& out, const ServiceCallRecord& call, const ServiceMemory& memory,
               const ServicePaths& paths) {
    // Indices below are word positions in push order, where a 32-bit value or far pointer takes
    // two. HOST_READ_FILE has its file in words 0 and 1, the count in 2, the buffer in 3 and 4,
    // and in 5 and 6 a pointer that only result follows.
    const Words w{call.words, call.count};
    switch (call.offset) {
        case HOST_ALLOC_OBJECT:
            wordText(out.text("kind "), w[0]).text(" size ");
            wordText(out, w[1]).text(" slot ").unsignedDecimal(w[2]);
            return;
        case HOST_FREE_OBJECT:
            wordText(doubleWordText(out, w.doubleWord(0)).text(" size "), w[2]);
            return;
        case HOST_ALLOC_MEM:
            doubleWordText(out, w.doubleWord(0));
            return;
        case HOST_FREE_MEM:
            doubleWordText(farPtrText(out, w.farPtr(0)).text(" size "), w.doubleWord(2));
            return;
        case HOST_BIND_SLOT:
            doubleWordText(out, w.doubleWord(0)).text(" slot ").unsignedDecimal(w[2]);
            return;
        case HOST_SLOT_ADDRESS:
            out.text("slot ").unsignedDecimal(w[0]);
            return;
        case HOST_RESOLVE_FILE:
            // Words 0 and 1 point at the path the service fills in, which result prints. The name
            // asked for is shown unshortened, hence no paths.
            quotedAt(out, memory, w.farPtr(2), nullptr);
            return;
        case HOST_READ_FILE:
            doubleWordText(out.text("file "), w.doubleWord(0)).text(" count ");
            farPtrText(wordText(out, w[2]).text(" to "), w.farPtr(3));
            return;
        case HOST_CLOSE_FILE:
            farPtrText(out.text("file at "), w.farPtr(0));
            return;
        case HOST_OPEN_DEVICE:
            doubleWordText(doubleWordText(out, w.doubleWord(0)).character(' '), w.doubleWord(2));
            return;
        case HOST_RENDER_GRAPHIC:
            farPtrText(out.signedDecimal(int16_t(w[0])).text(" record "), w.farPtr(1));
            return;
        case HOST_MAP_SEGMENT:
            farPtrText(out.text("word at "), w.farPtr(0)).text(" size ");
            doubleWordText(out, w.doubleWord(2));
            return;
        case HOST_OPEN_FILE:
            quotedAt(out, memory, w.farPtr(2), &paths);
            return;
        default:
            // The device handle, then the words as pushed.
            for (uint16_t i = 0; i < w.count; ++i) {
                if (i > 0) out.character(' ');
                // HOST_UNMAP_SEGMENT has its first word printed in hex like the rest. For the
                // others a first word of 0xFFFF reads -1.
                if (i == 0 && call.offset != HOST_UNMAP_SEGMENT)
                    out.signedDecimal(int16_t(w[i]));
                else
                    wordText(out, w[i]);
            }
            return;
    }
}

// The result as the driver reads it; nothing for the give-backs, whose result it ignores.
void result(TextBuilder& out, const ServiceCallRecord& call, const ServiceMemory& memory,
            const ServicePaths& paths) {
    const Words w{call.words, call.count};
    const uint32_t r = call.result;
    switch (call.offset) {
        case HOST_ALLOC_OBJECT:  // a handle, in the form the other services' arguments give it
            doubleWordText(out.text(" -> "), r);
            return;
        case HOST_GFX_64:
        case HOST_GFX_68:
        case HOST_GFX_6C:
            out.text(" -> 0x").hex(r, 8);
            return;
        case HOST_ALLOC_MEM:
        case HOST_SLOT_ADDRESS:
            farPtrText(out.text(" -> "), farPtrFromU32(r));
            return;
        case HOST_RESOLVE_FILE:
            out.text(" -> ").unsignedDecimal(uint16_t(r));
            if (uint16_t(r) == 0) quotedAt(out.character(' '), memory, w.farPtr(0), &paths);
            return;
        case HOST_READ_FILE:
            out.text(" -> ").unsignedDecimal(uint16_t(r)).text(", ");
            // The byte count comes from the word that arguments 5 and 6 point at, and is printed
            // whatever the result was.
            out.unsignedDecimal(memory.wordAt(memory.context, w.farPtr(5))).text(" bytes read");
            return;
        case HOST_OPEN_FILE:
            out.text(" -> ").unsignedDecimal(uint16_t(r));
            return;
        case HOST_OPEN_DEVICE:
            out.text(" -> ").signedDecimal(int16_t(r));
            return;
        case HOST_RENDER_GRAPHIC:
            wordText(out.text(" -> "), uint16_t(r));
            return;
        default:
            return;
    }
}

}  // namespace

void serviceCallLine(TextBuilder& out, const ServiceCallRecord& call, const ServiceMemory& memory,
                     const ServicePaths& paths) {
    arguments(out.text(call.name).character(' '), call, memory, paths);
    result(out, call, memory, paths);
}

}  // namespace formats
