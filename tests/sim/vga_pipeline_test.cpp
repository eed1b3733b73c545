// The memory pipeline: write modes, read modes, latches, map mask, window decode and banks.
#include "tests/sim/vga_test_fixture.h"

namespace test {
namespace {

// Latches come from offset 0; the write goes to offset 1, whose memory differs from them,
// so every row also shows that the mask merges with the latches and not with memory.
constexpr PlaneBytes LATCHED = {0xF0, 0xCC, 0xAA, 0x0F};
// Differs from LATCHED in every plane, so a byte that was skipped can be told from one that was
// written with its latch.
constexpr PlaneBytes MEMORY = {0x11, 0x22, 0x33, 0x44};

struct WriteCase {
    const char* what;
    uint8_t mode;      // GR5
    // Bits 0-2 are the rotate count and bits 3-4 the function: 0x08 is AND, 0x10 OR, 0x18 XOR.
    // 0x1B is XOR with a rotate of 3.
    uint8_t rotate;    // GR3: rotate count and function
    uint8_t setReset;  // GR0
    uint8_t enable;    // GR1
    uint8_t bitMask;   // GR8
    uint8_t mapMask;   // SR2
    uint8_t data;
    // The four plane bytes at offset 1 after the single write.
    PlaneBytes expected;
};

// Two traces. AND: plane 0 gets 0x3C & 0xF0 = 0x30. Mode 3 with rotate 4: data 0x0F becomes 0xF0,
// and the mask stays 0xF0. Set/reset 0x03 fills planes 0 and 1 with ones, so plane 1 is 0xF0 |
// (0xCC & 0x0F) = 0xFC, while plane 2 keeps only its latch's low bits, 0xAA & 0x0F = 0x0A.
const WriteCase WRITE_CASES[] = {
    {"mode 0 replaces", 0, 0x00, 0x00, 0x00, 0xFF, 0x0F, 0x5A, {0x5A, 0x5A, 0x5A, 0x5A}},
    {"mode 0 rotates right by 4", 0, 0x04, 0x00, 0x00, 0xFF, 0x0F, 0x12, {0x21, 0x21, 0x21, 0x21}},
    {"mode 0 rotates right by 1", 0, 0x01, 0x00, 0x00, 0xFF, 0x0F, 0x01, {0x80, 0x80, 0x80, 0x80}},
    {"mode 0 enable set/reset per plane",
     0,
     0x00,
     0x01,
     0x05,
     0xFF,
     0x0F,
     0x5A,
     {0xFF, 0x5A, 0x00, 0x5A}},
    {"mode 0 bit mask keeps latch bits, not memory",
     0,
     0x00,
     0x00,
     0x00,
     0x0F,
     0x0F,
     0x00,
     {0xF0, 0xC0, 0xA0, 0x00}},
    {"mode 0 AND", 0, 0x08, 0x00, 0x00, 0xFF, 0x0F, 0x3C, {0x30, 0x0C, 0x28, 0x0C}},
    {"mode 0 OR", 0, 0x10, 0x00, 0x00, 0xFF, 0x0F, 0x3C, {0xFC, 0xFC, 0xBE, 0x3F}},
    {"mode 0 XOR", 0, 0x18, 0x00, 0x00, 0xFF, 0x0F, 0xFF, {0x0F, 0x33, 0x55, 0xF0}},
    {"mode 0 XOR with set/reset: the cell painter's write",
     0,
     0x18,
     0x05,
     0x0F,
     0xFF,
     0x0F,
     0x00,
     {0x0F, 0xCC, 0x55, 0x0F}},
    {"mode 0 rotate is irrelevant under enable set/reset 0x0F",
     0,
     0x03,
     0x0A,
     0x0F,
     0xFF,
     0x0F,
     0x81,
     {0x00, 0xFF, 0x00, 0xFF}},
    {"mode 0 junk bits of GR0/GR1 ignored (0xF5 acts as 0x05)",
     0,
     0x00,
     0xF0,
     0xF5,
     0xFF,
     0x0F,
     0x5A,
     {0x00, 0x5A, 0x00, 0x5A}},
    {"map mask 0x05 stores planes 0 and 2 only",
     0,
     0x00,
     0x00,
     0x00,
     0xFF,
     0x05,
     0x5A,
     {0x5A, 0x22, 0x5A, 0x44}},
    {"map mask 0 stores nothing", 0, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x5A, MEMORY},
    {"mode 1 stores latches, no rotate, function or bit mask", 1, 0x1B, 0x0F, 0x0F, 0x00, 0x0F,
     0x00, LATCHED},
    {"mode 1 through map mask 0x0A",
     1,
     0x00,
     0x00,
     0x00,
     0xFF,
     0x0A,
     0x00,
     {0x11, 0xCC, 0x33, 0x0F}},
    {"mode 2 fills planes from data bits 0-3",
     2,
     0x00,
     0x00,
     0x00,
     0xFF,
     0x0F,
     0xF9,
     {0xFF, 0x00, 0x00, 0xFF}},
    {"mode 2 ignores rotate and set/reset",
     2,
     0x03,
     0x00,
     0x0F,
     0xFF,
     0x0F,
     0x06,
     {0x00, 0xFF, 0xFF, 0x00}},
    {"mode 2 with bit mask", 2, 0x00, 0x00, 0x00, 0x81, 0x0F, 0x0F, {0xF1, 0xCD, 0xAB, 0x8F}},
    {"mode 3 masks with bit mask AND the rotated byte",
     3,
     0x04,
     0x03,
     0x00,
     0xF0,
     0x0F,
     0x0F,
     {0xF0, 0xFC, 0x0A, 0x0F}},
    {"mode 3 ignores enable set/reset",
     3,
     0x00,
     0x03,
     0x00,
     0xFF,
     0x0F,
     0xFF,
     {0xFF, 0xFF, 0x00, 0x00}},
    {"mode 3 applies the function",
     3,
     0x18,
     0x0F,
     0x00,
     0xFF,
     0x0F,
     0xFF,
     {0x0F, 0x33, 0x55, 0xF0}},
};

TEST_F(VgaTest, WriteModesFollowThePipeline) {
    for (const WriteCase& row : WRITE_CASES) {
        SCOPED_TRACE(row.what);
        putPlanes(0, LATCHED);
        putPlanes(1, MEMORY);
        // The previous row may have left another mode. Together with the writes below, this sets
        // every register a row depends on, so the rows can run in any order.
        graphics(vga::GC_MODE, vga::MODE_WRITE_0);
        // Read for its side effect: it loads the latches from offset 0. It has to come after
        // putPlanes and before the write under test.
        vga.memoryRead(WINDOW);
        graphics(vga::GC_SET_RESET, row.setReset);
        graphics(vga::GC_ENABLE_SET_RESET, row.enable);
        graphics(vga::GC_DATA_ROTATE, row.rotate);
        graphics(vga::GC_BIT_MASK, row.bitMask);
        graphics(vga::GC_MODE, row.mode);
        sequencer(vga::SEQ_MAP_MASK, row.mapMask);
        vga.memoryWrite(WINDOW + 1, row.data);
        // planesAt looks at the planes directly and not through the window, so it loads no latches
        // and the next check still sees what the write left.
        EXPECT_EQ(planesAt(1), row.expected);
        EXPECT_EQ(latches(), LATCHED) << "a write changed the latches";
    }
}

// Pixel values along offset 0, bit 7 first: 7 3 5 1 14 10 12 8.
struct CompareCase {
    const char* what;
    uint8_t compare;  // GR2
    uint8_t care;     // GR7
    // One bit per pixel, bit 7 being the leftmost, set where the compared planes match.
    uint8_t expected;
};

// With planes 0 and 1 compared against 3, only pixels 7 and 3 have both low bits set, giving 0xC0.
// With plane 3 alone, the last four pixels, 14 10 12 8, match and give 0x0F.
const CompareCase COMPARE_CASES[] = {
    {"value 7 in all planes", 0x07, 0x0F, 0x80},
    {"value 14", 0x0E, 0x0F, 0x08},
    {"planes 0 and 1 only: low bits 3", 0x03, 0x03, 0xC0},
    {"no plane compared reads 0xFF", 0x05, 0x00, 0xFF},
    {"junk bits: GR7 0xFF acts as 0x0F, GR2 0xF7 as 7", 0xF7, 0xFF, 0x80},
    {"1 = compare, not 1 = ignore: plane 3 alone equal 1", 0x08, 0x08, 0x0F},
};

TEST_F(VgaTest, ReadModeOneComparesColoursWhereDontCareIsSet) {
    putPlanes(0, LATCHED);
    graphics(vga::GC_MODE, vga::MODE_READ_1);
    for (const CompareCase& row : COMPARE_CASES) {
        SCOPED_TRACE(row.what);
        graphics(vga::GC_COLOR_COMPARE, row.compare);
        graphics(vga::GC_COLOR_DONT_CARE, row.care);
        EXPECT_EQ(vga.memoryRead(WINDOW), row.expected);
        // The latches take the raw plane bytes, not the comparison result that the read returns.
        EXPECT_EQ(latches(), LATCHED);
    }
}

TEST_F(VgaTest, ReadModeZeroReturnsTheSelectedPlane) {
    putPlanes(0, LATCHED);
    // Select 6 has a junk upper bit; only bits 0-1 count, so it reads plane 2.
    for (uint8_t select : {0, 1, 2, 3, 6}) {
        graphics(vga::GC_READ_MAP_SELECT, select);
        EXPECT_EQ(vga.memoryRead(WINDOW), LATCHED[select & 3]) << "GR4 " << int(select);
    }
}

// The read mode decides what the processor gets, not what is latched, so a copy may load its
// latches in read mode 1.
TEST_F(VgaTest, LatchesLoadedInReadModeOneCopyExactly) {
    putPlanes(0x20, LATCHED);
    graphics(vga::GC_MODE, vga::MODE_READ_1);
    vga.memoryRead(WINDOW + 0x20);
    // Port writes and a write in another mode leave the latches alone.
    graphics(vga::GC_MODE, vga::MODE_WRITE_0);
    // This write is in mode 0 and stores 0x77 somewhere else. The later copy would show it if a
    // write refilled the latches.
    vga.memoryWrite(WINDOW + 0x300, 0x77);
    graphics(vga::GC_MODE, vga::MODE_WRITE_1);
    // The data byte has no effect in write mode 1, so 0 is as good as any other.
    vga.memoryWrite(WINDOW + 0x40, 0);
    EXPECT_EQ(planesAt(0x40), LATCHED);
}

// There is one set of four latches, so the second byte read replaces the first. Both writes then
// store 05 06 07 08, and the bytes of offset 0 are lost. A latch copy has to move one byte at a
// time.
TEST_F(VgaTest, WordCopyInWriteModeOneRepeatsTheOddByte) {
    putPlanes(0, {0x01, 0x02, 0x03, 0x04});
    putPlanes(1, {0x05, 0x06, 0x07, 0x08});
    graphics(vga::GC_MODE, vga::MODE_WRITE_1);
    // A word move is two byte reads, then two byte writes, at ascending addresses.
    vga.memoryRead(WINDOW);
    vga.memoryRead(WINDOW + 1);
    vga.memoryWrite(WINDOW + 0x100, 0);
    vga.memoryWrite(WINDOW + 0x101, 0);
    EXPECT_EQ(planesAt(0x100), planesAt(1));
    EXPECT_EQ(planesAt(0x101), planesAt(1));
}

TEST_F(VgaTest, ReadBankAndWriteBankAreSeparate) {
    // Offset 0x10080 is window address 0x80 in bank 1.
    putPlanes(0x10000 + 0x80, LATCHED);
    graphics(vga::GC_MODE, vga::MODE_WRITE_1);
    // Read bank 1, write bank 0, first as one 16-bit OUT, then as two byte OUTs.
    bank(0x01);
    EXPECT_EQ(vga.bankRegister(), 0x01);
    vga.memoryRead(WINDOW + 0x80);
    vga.memoryWrite(WINDOW + 0x200, 0);
    EXPECT_EQ(planesAt(0x200), LATCHED);
    // The extension index port is followed by its data port at + 1; the register can be written
    // and read back there in single bytes.
    vga.portWrite(vga::EXT_INDEX, vga::EXT_BANK);
    vga.portWrite(vga::EXT_INDEX + 1, 0x10);  // read bank 0, write bank 1
    EXPECT_EQ(vga.portRead(vga::EXT_INDEX + 1), 0x10);
    // Reads back the copy just made in bank 0. Were the read bank still 1, the latches would pick
    // up zeros there.
    vga.memoryRead(WINDOW + 0x200);
    vga.memoryWrite(WINDOW + 0x300, 0);
    EXPECT_EQ(planesAt(0x10300), LATCHED);
    // The same window address in bank 0 stays empty, so the write went to bank 1 alone.
    EXPECT_EQ(planesAt(0x300), (PlaneBytes{0, 0, 0, 0}));
    EXPECT_EQ(vga.counters.bankFaults, 0u);
}

TEST_F(VgaTest, BanksBeyondThePlanesAreFaults) {
    putPlanes(0x5, LATCHED);
    // Selects bank 2 for both reading and writing. A plane has two banks, so both point past its
    // end.
    bank(0x22);
    EXPECT_EQ(vga.memoryRead(WINDOW + 0x5), 0xFF);
    // A faulting read also sets the latches to 0xFF and does not leave the earlier values there.
    EXPECT_EQ(latches(), (PlaneBytes{0xFF, 0xFF, 0xFF, 0xFF}));
    vga.memoryWrite(WINDOW + 0x5, 0x00);
    bank(0x00);
    // The write was dropped. Had bank 2 wrapped round to bank 0, these bytes would now be zero.
    EXPECT_EQ(planesAt(0x5), LATCHED);
    // One for the read and one for the write.
    EXPECT_EQ(vga.counters.bankFaults, 2u);
}

// GC_MISC bits 2-3 pick the map and bit 0 keeps graphics mode on: 0x01 is map 00, 0x09 is map 10
// and 0x05 is map 01.
TEST_F(VgaTest, MemoryMapSelectsTheWindow) {
    // Map 00: 128 KB from A0000, so B0000 is plane offset 0x10000.
    graphics(vga::GC_MISC, 0x01);
    vga.memoryWrite(0xB0000 + 7, 0x3C);
    EXPECT_EQ(planesAt(0x10007), (PlaneBytes{0x3C, 0x3C, 0x3C, 0x3C}));
    // Map 10: B0000-B7FFF only; A0000 is not decoded.
    graphics(vga::GC_MISC, 0x09);
    vga.memoryWrite(WINDOW + 7, 0x55);
    EXPECT_EQ(planesAt(7), (PlaneBytes{0, 0, 0, 0}));
    EXPECT_EQ(vga.memoryRead(WINDOW + 7), 0xFF);
    vga.memoryWrite(0xB0000 + 7, 0x66);
    // Under this map B0000 is plane offset 0, so the write lands on offset 7, where the write
    // through A0000 had left zeros.
    EXPECT_EQ(planesAt(7), (PlaneBytes{0x66, 0x66, 0x66, 0x66}));
    // Map 01, the mode sets' own: B0000 is outside.
    graphics(vga::GC_MISC, 0x05);
    EXPECT_EQ(vga.memoryRead(0xB0000), 0xFF);
}

TEST_F(VgaTest, CountsWindowAccessesAndFlagsNonPlanarModes) {
    vga.counters = {};
    vga.memoryRead(WINDOW);
    vga.memoryWrite(WINDOW, 1);
    vga.memoryWrite(WINDOW, 2);
    EXPECT_EQ(vga.counters.videoReads, 1u);
    EXPECT_EQ(vga.counters.videoWrites, 2u);
    EXPECT_EQ(vga.counters.unsupportedAccesses, 0u);
    // The mode's 0x06 with bit 3 added. The access is flagged because the model handles planar
    // addressing only.
    sequencer(vga::SEQ_MEMORY_MODE, 0x0E);  // chain-4
    vga.memoryWrite(WINDOW, 3);
    EXPECT_EQ(vga.counters.unsupportedAccesses, 1u);
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// Logging takes the writes off the inline path; what they store and count must not change.
TEST_F(VgaTest, AWriteLogRecordsWritesAndChangesNothingElse) {
    std::vector<uint8_t> otherRam(0x100000, 0);
    sim::VgaModel unlogged;
    sim::VideoBios otherBios{unlogged, otherRam.data()};
    // Brings the second model to the fixture's starting mode, without which the comparison would
    // mean nothing.
    otherBios.setMode(0x12);
    std::vector<sim::VideoWrite> log;
    vga.setWriteLog(&log);
    for (sim::VgaModel* model : {&vga, &unlogged}) {
        // The shift binds tighter than the OR, so the index is the low byte and the value the high
        // byte.
        model->portWriteWord(vga::GC_INDEX, uint16_t(vga::GC_DATA_ROTATE | vga::ROTATE_XOR << 8));
        // Enables set/reset for planes 0 and 2, where GR0 = 0 gives a zero fill. Planes 1 and 3
        // take the data, so offset 7 gets 0x3C in those two only.
        model->portWriteWord(vga::GC_INDEX, uint16_t(vga::GC_ENABLE_SET_RESET | 0x05 << 8));
        model->memoryRead(WINDOW + 3);
        model->memoryWrite(WINDOW + 7, 0x3C);
        model->portWriteWord(vga::EXT_INDEX, uint16_t(vga::EXT_BANK | 0x10 << 8));
        model->memoryWrite(WINDOW + 7, 0xC3);
        model->portWriteWord(vga::EXT_INDEX, uint16_t(vga::EXT_BANK | 0x20 << 8));
        model->memoryWrite(WINDOW + 8, 0xFF);  // bank 2: a fault
    }
    // Detaches the log while the vector still exists; the model is a fixture member and outlives
    // it.
    vga.setWriteLog(nullptr);
    // The faulting write is logged as well, though it stores nothing.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].linear, WINDOW + 7);
    EXPECT_EQ(log[1].value, 0xC3);
    // An entry keeps the bank register as it was at that write, so it still says 0x10 after the
    // later change to 0x20.
    EXPECT_EQ(log[1].bankRegister, 0x10);
    for (uint32_t offset : {7u, 0x10007u, 0x10008u})
        for (int plane = 0; plane < 4; ++plane)
            EXPECT_EQ(vga.planeByte(plane, offset), unlogged.planeByte(plane, offset));
    EXPECT_EQ(vga.counters.videoWrites, unlogged.counters.videoWrites);
    EXPECT_EQ(vga.counters.bankFaults, 1u);
    EXPECT_EQ(vga.counters.unsupportedAccesses, 0u);
}

}  // namespace
}  // namespace test
