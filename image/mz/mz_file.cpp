/*
 * Builds MZ files in memory, parses them back, and places a parsed one at a segment. writeMz lays
 * header, relocation table and load module into one buffer, and writeMzProgram patches the start
 * fields into that result. readMz checks sizes before it reads what depends on them. relocateInto
 * checks nothing and relies on a file that readMz has accepted.
 */
#include "image/mz/mz_file.h"

#include <algorithm>

namespace image {

namespace {

// Stores the low byte first whatever the machine's own order; the caller makes sure that at + 1 is
// inside the vector.
void putWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

uint16_t wordAt(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// Header field offsets.
constexpr size_t LAST_PAGE_BYTES = 0x02;
constexpr size_t PAGE_COUNT = 0x04;
constexpr size_t RELOCATION_COUNT = 0x06;
constexpr size_t HEADER_PARAGRAPHS = 0x08;
constexpr size_t MINIMUM_EXTRA = 0x0A;
constexpr size_t MAXIMUM_EXTRA = 0x0C;
constexpr size_t STACK_SEGMENT = 0x0E;
constexpr size_t STACK_POINTER = 0x10;
constexpr size_t ENTRY_OFFSET = 0x14;
constexpr size_t ENTRY_SEGMENT = 0x16;
constexpr size_t RELOCATION_TABLE = 0x18;

}  // namespace

std::vector<uint8_t> writeMz(const std::vector<uint8_t>& loadModule,
                             const std::vector<MzRelocation>& relocations) {
    // Rounds up because the header size is stored in paragraphs: no relocations give (28 + 15) /
    // 16 * 16 = 32 bytes, two give 48.
    const size_t headerBytes = (MZ_HEADER_BYTES + relocations.size() * 4 + 15) / 16 * 16;
    std::vector<uint8_t> file(headerBytes + loadModule.size(), 0);
    const size_t total = file.size();
    putWord(file, 0, MZ_SIGNATURE);
    // A remainder of 0 means a full last page: 1024 bytes are stored as 0 and 2 pages, 1025 as 1
    // and 3 pages.
    putWord(file, LAST_PAGE_BYTES, uint16_t(total % MZ_PAGE_BYTES));
    putWord(file, PAGE_COUNT, uint16_t((total + MZ_PAGE_BYTES - 1) / MZ_PAGE_BYTES));
    putWord(file, RELOCATION_COUNT, uint16_t(relocations.size()));
    putWord(file, HEADER_PARAGRAPHS, uint16_t(headerBytes / 16));
    putWord(file, MAXIMUM_EXTRA, 0xFFFF);
    putWord(file, RELOCATION_TABLE, MZ_HEADER_BYTES);
    for (size_t i = 0; i < relocations.size(); ++i) {
        putWord(file, MZ_HEADER_BYTES + i * 4, relocations[i].offset);
        putWord(file, MZ_HEADER_BYTES + i * 4 + 2, relocations[i].segment);
    }
    std::copy(loadModule.begin(), loadModule.end(), file.begin() + long(headerBytes));
    return file;
}

std::vector<uint8_t> writeMzProgram(const std::vector<uint8_t>& loadModule,
                                    const MzProgramFields& program) {
    // With no relocations the header is 32 bytes; the patches below change no size, so the page
    // fields stay valid.
    std::vector<uint8_t> file = writeMz(loadModule, {});
    putWord(file, MINIMUM_EXTRA, program.extraParagraphs);
    putWord(file, MAXIMUM_EXTRA, program.extraParagraphs);
    putWord(file, STACK_SEGMENT, program.stackSegment);
    putWord(file, STACK_POINTER, program.stackPointer);
    putWord(file, ENTRY_OFFSET, program.entryOffset);
    putWord(file, ENTRY_SEGMENT, program.entrySegment);
    return file;
}

// Fills result as it goes, so after a false return it may hold a mix of old and new fields.
bool readMz(const std::vector<uint8_t>& file, MzFile& result, std::string& error) {
    if (file.size() < MZ_HEADER_BYTES || wordAt(file, 0) != MZ_SIGNATURE) {
        error = "not an MZ image (no \"MZ\" signature at offset 0)";
        return false;
    }
    // Undoes writeMz's page split: 3 pages with 1 in the last give 2 * 512 + 1 = 1025. Zero pages
    // give 0, which the size check below rejects.
    const uint16_t pages = wordAt(file, PAGE_COUNT);
    const uint16_t lastPage = wordAt(file, LAST_PAGE_BYTES);
    const size_t total = pages == 0      ? 0
                         : lastPage == 0 ? size_t(pages) * MZ_PAGE_BYTES
                                         : size_t(pages - 1) * MZ_PAGE_BYTES + lastPage;
    result.headerParagraphs = wordAt(file, HEADER_PARAGRAPHS);
    const size_t headerBytes = size_t(result.headerParagraphs) * 16;
    // Bytes after total are allowed and ignored.
    if (total > file.size() || headerBytes > total || headerBytes < MZ_HEADER_BYTES) {
        error = "header gives " + std::to_string(total) + " bytes with a " +
                std::to_string(headerBytes) + "-byte header; the file has " +
                std::to_string(file.size());
        return false;
    }
    const uint16_t count = wordAt(file, RELOCATION_COUNT);
    result.relocationTableOffset = wordAt(file, RELOCATION_TABLE);
    if (size_t(result.relocationTableOffset) + count * 4u > headerBytes) {
        error = "relocation table (" + std::to_string(count) + " entries at offset " +
                std::to_string(result.relocationTableOffset) + ") runs past the header";
        return false;
    }
    result.minimumExtraParagraphs = wordAt(file, MINIMUM_EXTRA);
    result.maximumExtraParagraphs = wordAt(file, MAXIMUM_EXTRA);
    result.stackSegment = wordAt(file, STACK_SEGMENT);
    result.stackPointer = wordAt(file, STACK_POINTER);
    result.entryOffset = wordAt(file, ENTRY_OFFSET);
    result.entrySegment = wordAt(file, ENTRY_SEGMENT);
    result.loadModule.assign(file.begin() + long(headerBytes), file.begin() + long(total));
    result.relocations.clear();
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = result.relocationTableOffset + i * 4u;
        const MzRelocation relocation{wordAt(file, at), wordAt(file, at + 2)};
        // For example 0010:0004 is byte 0x104, and both bytes of its word must fit, so the module
        // needs at least 0x106.
        const size_t target = size_t(relocation.segment) * 16 + relocation.offset;
        if (target + 2 > result.loadModule.size()) {
            error = "relocation " + std::to_string(i) + " points past the load module";
            return false;
        }
        result.relocations.push_back(relocation);
    }
    return true;
}

void relocateInto(const MzFile& file, uint16_t loadSegment, uint8_t* memory) {
    uint8_t* start = memory + size_t(loadSegment) * 16;
    // Only the copy is patched, so the same file can be loaded again at another segment.
    std::copy(file.loadModule.begin(), file.loadModule.end(), start);
    for (const MzRelocation& relocation : file.relocations) {
        uint8_t* word = start + size_t(relocation.segment) * 16 + relocation.offset;
        // The sum wraps at 16 bits; 0x0012 loaded at 0x2000 becomes 0x2012. A word listed twice
        // gets the segment added twice.
        const uint16_t value = uint16_t((word[0] | word[1] << 8) + loadSegment);
        word[0] = uint8_t(value);
        word[1] = uint8_t(value >> 8);
    }
}

}  // namespace image
