// The file the host loads: what it reads at fixed offsets and what it must relocate.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "frame/entries.h"
#include "image/mz/mz_file.h"

namespace {

// Reads the whole file in binary mode. A path that cannot be opened gives an empty vector and no
// error here.
std::vector<uint8_t> imageBytes() {
    std::ifstream in(VGACELL_IMAGE_PATH, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Little-endian, as the MZ format and the 16-bit code store words: bytes 0C 01 read as 0x010C.
// Nothing checks the range, so at + 1 must lie inside the vector.
uint16_t wordAt(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// Parses the image afresh for each test. The fatal assertion in SetUp keeps a test body from
// running on a file that did not parse.
class ImageFile : public testing::Test {
   protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(image::readMz(imageBytes(), file, error)) << error;
    }
    image::MzFile file;
};

TEST_F(ImageFile, IsNeverStartedEntryAndStackFieldsZero) {
    EXPECT_EQ(file.entrySegment, 0);
    EXPECT_EQ(file.entryOffset, 0);
    EXPECT_EQ(file.stackSegment, 0);
    EXPECT_EQ(file.stackPointer, 0);
}

// Exactly the 26 segment words of the table and the data-segment word: the code loads its
// own segments from 0x68 at run time and needs no other fixup.
TEST_F(ImageFile, RelocatesTheTableSegmentsAndTheDataSegmentWord) {
    // Byte offsets in the load module. A slot is an offset word then a segment word, so slot 0
    // gives 2 and slot 25 gives 0x66, just before the data-segment word at 0x68.
    std::set<uint32_t> expected;
    for (uint16_t slot = 0; slot < ENTRY_COUNT; ++slot) expected.insert(slot * 4u + 2);
    expected.insert(DATA_SEGMENT_WORD_OFFSET);
    std::set<uint32_t> listed;
    // Different segment:offset pairs can name one word: 0:0068 and 6:0008 both fold to 0x68. The
    // set hides such repeats, hence the separate size check below.
    for (const image::MzRelocation& relocation : file.relocations)
        listed.insert(relocation.segment * 16u + relocation.offset);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(file.relocations.size(), expected.size()) << "a word listed twice";
}

TEST_F(ImageFile, TableSlotsPointIntoTheCodeBeforeTheDataSegment) {
    const std::vector<uint8_t>& module = file.loadModule;
    // Before relocation the word counts paragraphs from the module's start, so times 16 it is a
    // byte offset into loadModule.
    const uint32_t dataStart = wordAt(module, DATA_SEGMENT_WORD_OFFSET) * 16u;
    ASSERT_GT(dataStart, 0x6Au);
    ASSERT_LT(dataStart, module.size());
    for (uint16_t slot = 0; slot < ENTRY_COUNT; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(wordAt(module, slot * 4u + 2), 0) << "segment relative to the image start";
        EXPECT_GE(wordAt(module, slot * 4u), 0x6A);
        EXPECT_LT(wordAt(module, slot * 4u), dataStart);
    }
}

// Slot 19 is DrvSetPosition again: the table holds the very far pointer of slot 5, and the
// procedure offsets after the data-segment word agree.
TEST_F(ImageFile, SlotNineteenHoldsThePointerOfSlotFive) {
    const std::vector<uint8_t>& module = file.loadModule;
    EXPECT_EQ(wordAt(module, 19 * 4), wordAt(module, 5 * 4));
    EXPECT_EQ(wordAt(module, 19 * 4 + 2), wordAt(module, 5 * 4 + 2));
    // One word per slot from 0x6A on, so slot 19's entry is at 0x6A + 38 = 0x90.
    constexpr size_t PROCEDURE_OFFSETS = DATA_SEGMENT_WORD_OFFSET + 2;
    EXPECT_EQ(wordAt(module, PROCEDURE_OFFSETS + 19 * 2), wordAt(module, 5 * 4));
    // Every other slot has a stub of its own.
    std::set<uint16_t> offsets;
    // Slots 5 and 19 already share an offset, so 25 distinct values out of 26 slots leave no other
    // pair alike.
    for (uint16_t slot = 0; slot < ENTRY_COUNT; ++slot) offsets.insert(wordAt(module, slot * 4u));
    EXPECT_EQ(offsets.size(), size_t(ENTRY_COUNT - 1));
}

TEST_F(ImageFile, DataSegmentOpensWithTheSignatureWords) {
    const uint32_t dataStart = wordAt(file.loadModule, DATA_SEGMENT_WORD_OFFSET) * 16u;
    EXPECT_EQ(wordAt(file.loadModule, dataStart), 0x010C);
    EXPECT_EQ(wordAt(file.loadModule, dataStart + 2), 0);
}

TEST(MzFile, WriteThenReadGivesBackModuleAndRelocations) {
    std::vector<uint8_t> module(1000);
    for (size_t i = 0; i < module.size(); ++i) module[i] = uint8_t(i * 7);
    // Offset first, then segment: the last entry is 3:0004, byte 0x34 of the module. Its unequal
    // halves would show a swap.
    const std::vector<image::MzRelocation> relocations = {{2, 0}, {0x68, 0}, {4, 3}};
    image::MzFile file;
    std::string error;
    ASSERT_TRUE(image::readMz(image::writeMz(module, relocations), file, error)) << error;
    EXPECT_EQ(file.loadModule, module);
    ASSERT_EQ(file.relocations.size(), 3u);
    EXPECT_EQ(file.relocations[2].segment, 3);
    EXPECT_EQ(file.relocations[2].offset, 4);

    std::vector<uint8_t> memory(0x20000, 0);
    // Segment 0x1000 is linear 0x10000. The module's word at 2 is 0x150E, so it must become
    // 0x250E.
    image::relocateInto(file, 0x1000, memory.data());
    EXPECT_EQ(wordAt(memory, 0x10000 + 2), uint16_t(wordAt(module, 2) + 0x1000));
    EXPECT_EQ(wordAt(memory, 0x10000 + 0x40), wordAt(module, 0x40)) << "an unlisted word";
}

TEST(MzFile, ReadRejectsBrokenFilesWithAReason) {
    // A valid file with one relocation; each case spoils a single byte of a fresh copy, so a
    // rejection comes from that byte alone.
    const std::vector<uint8_t> good = image::writeMz(std::vector<uint8_t>(100), {{2, 0}});
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"no signature", 0, 'X'},
        {"more pages than bytes", 4, 9},
        {"relocation past the module", 0x1C, 0xF0},
        {"relocation table past the header", 0x18, 0xF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        image::MzFile file;
        std::string error;
        EXPECT_FALSE(image::readMz(bad, file, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
