// The MZ executable format as the driver image uses it: a header, a relocation table of
// segment words the loader adds its load segment to, and the load module. Entry point and
// stack fields stay zero: the image is loaded and called, never started.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace image {

constexpr uint16_t MZ_SIGNATURE = 0x5A4D;  // "MZ"
constexpr uint16_t MZ_HEADER_BYTES = 0x1C;
constexpr uint16_t MZ_PAGE_BYTES = 512;

// A word of the load module that holds a segment: at segment:offset, relative to the start.
struct MzRelocation {
    uint16_t offset = 0;
    uint16_t segment = 0;
};

struct MzFile {
    uint16_t headerParagraphs = 0;
    uint16_t minimumExtraParagraphs = 0;
    uint16_t maximumExtraParagraphs = 0;
    uint16_t stackSegment = 0;
    uint16_t stackPointer = 0;
    uint16_t entryOffset = 0;
    uint16_t entrySegment = 0;
    uint16_t relocationTableOffset = 0;
    std::vector<MzRelocation> relocations;
    std::vector<uint8_t> loadModule;
};

// The fields that make an MZ file a program DOS can start: where it begins, its stack, and
// the memory it needs beyond the load module (its uninitialised data and stack).
struct MzProgramFields {
    uint16_t entryOffset = 0;
    uint16_t entrySegment = 0;
    uint16_t stackPointer = 0;
    uint16_t stackSegment = 0;
    uint16_t extraParagraphs = 0;
};

// The file for a load module and its relocations; the header is padded to a paragraph.
std::vector<uint8_t> writeMz(const std::vector<uint8_t>& loadModule,
                             const std::vector<MzRelocation>& relocations);
// The same for a program: the given fields, and exactly the extra memory it asks for.
std::vector<uint8_t> writeMzProgram(const std::vector<uint8_t>& loadModule,
                                    const MzProgramFields& program);

// Reads a file; false with a message naming what is wrong.
bool readMz(const std::vector<uint8_t>& file, MzFile& result, std::string& error);

// Loads the module at loadSegment into memory (linear address loadSegment * 16) and adds
// loadSegment to every relocated word. memory must reach past the module's end.
void relocateInto(const MzFile& file, uint16_t loadSegment, uint8_t* memory);

}  // namespace image
