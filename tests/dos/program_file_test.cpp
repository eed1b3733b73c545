// VCHOST.EXE as DOS loads it: an MZ program that starts in its code, with its stack inside the
// memory its header asks for, and nothing to relocate (it finds its segments at run time).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "image/mz/mz_file.h"

namespace {

TEST(DosProgramFile, StartsInItsCodeWithItsStackInsideTheMemoryItAsksFor) {
    std::ifstream in(VGACELL_VCHOST_PATH, std::ios::binary);
    ASSERT_TRUE(in) << VGACELL_VCHOST_PATH;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    image::MzFile file;
    std::string error;
    ASSERT_TRUE(image::readMz(bytes, file, error)) << error;
    EXPECT_TRUE(file.relocations.empty());
    EXPECT_EQ(file.entrySegment, 0);
    EXPECT_LT(file.entryOffset, uint32_t(file.stackSegment) * 16);  // in the code, before the data
    // DOS gives the module and the extra paragraphs; the stack top lies within them.
    const uint32_t memory = uint32_t(file.loadModule.size() + 15) / 16 * 16 +
                            uint32_t(file.minimumExtraParagraphs) * 16;
    const uint32_t stackTop = uint32_t(file.stackSegment) * 16 + file.stackPointer;
    EXPECT_GT(file.stackPointer, 0);
    EXPECT_LE(stackTop, memory);
}

TEST(MzFile, ProgramFieldsAreWrittenAndTheExtraMemoryIsExact) {
    const image::MzProgramFields program{0x0010, 0x0000, 0x8000, 0x0123, 0x0456};
    image::MzFile file;
    std::string error;
    ASSERT_TRUE(image::readMz(image::writeMzProgram(std::vector<uint8_t>(0x1240, 0x90), program),
                              file, error))
        << error;
    EXPECT_EQ(file.entryOffset, 0x0010);
    EXPECT_EQ(file.stackPointer, 0x8000);
    EXPECT_EQ(file.stackSegment, 0x0123);
    EXPECT_EQ(file.minimumExtraParagraphs, 0x0456);
    EXPECT_EQ(file.maximumExtraParagraphs, 0x0456);
    EXPECT_EQ(file.loadModule.size(), 0x1240u);
}

}  // namespace
