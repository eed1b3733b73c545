// The native backend's held segments: resolved once per hold, they must still fault, count
// and land exactly where a plain far access would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hw/hw.h"
#include "tests/support/bench.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

TEST(HeldSegments, ReadsOutsideTheLentRunFault) {
    test::Bench bench;
    const FarPtr block = bench.hostBytes({0x11, 0x22, 0x33, 0x44});
    hw::holdSource(block.segment);
    // The held reads add an offset and a displacement to reach the byte, so displacement 2 takes
    // 0x33 and 0x44, low byte first, as 0x4433.
    EXPECT_EQ(hw::peekbHeld(block.offset, 1), 0x22);
    EXPECT_EQ(hw::peekwHeld(block.offset, 2), 0x4433);
    EXPECT_THAT(bench.faults(), IsEmpty());
    // The word that straddles the end, then a byte before the block.
    hw::peekwHeld(block.offset, 3);
    hw::peekbHeld(uint16_t(block.offset - 1), 0);
    const std::vector<std::string> faults = bench.faults();
    ASSERT_THAT(faults, SizeIs(2));
    // Displacement 3 covers bytes 3 and 4 of a four byte block. The word makes one fault, which
    // counts the single byte that lies outside.
    EXPECT_THAT(faults[0], HasSubstr("1 bytes past the end of test block"));
    EXPECT_THAT(faults[1], HasSubstr("driver read"));
    bench.clearFaults();
}

TEST(HeldSegments, AWithdrawnRunFaultsEvenWhileHeld) {
    test::Bench bench;
    sim::AddressSpace& memory = bench.machine().memory;
    const uint32_t linear = memory.allocate(16, sim::RegionOwner::HOST_BLOCK, "glyphs");
    // FarPtr takes the offset first. The shift drops the low four bits, so this names the block's
    // start only if it lies on a 16 byte boundary.
    const FarPtr block{0, uint16_t(linear >> 4)};
    hw::holdSource(block.segment);
    hw::peekbHeld(0, 0);  // resolves the run
    memory.release(linear);
    hw::peekbHeld(0, 1);
    hw::holdSource(block.segment);
    hw::peekwHeld(0, 2);
    const std::vector<std::string> faults = bench.faults();
    // One fault comes from the byte read and two from the word read, one for each freed byte.
    // Holding the segment again must not bring the old run back.
    ASSERT_THAT(faults, SizeIs(3));
    for (const std::string& fault : faults) EXPECT_THAT(fault, HasSubstr("freed host block"));
    bench.clearFaults();
}

TEST(HeldSegments, APlainAccessDropsTheHeldSource) {
    test::Bench bench;
    const FarPtr block = bench.hostBytes({1, 2, 3});
    hw::holdSource(block.segment);
    EXPECT_EQ(hw::peekbHeld(block.offset, 0), 1);
    hw::peekb(block);
    // EXPECT_DEATH runs the statement in a child process, so this process survives it and can hold
    // the segment again.
    EXPECT_DEATH(hw::peekbHeld(block.offset, 0), "no source segment held");
    hw::holdSource(block.segment);
    EXPECT_EQ(hw::peekbHeld(block.offset, 2), 3);
}

TEST(HeldSegments, WritesThroughTheSourceKeepItAndRespectReadOnlyRuns) {
    test::Bench bench;
    const FarPtr block = bench.hostBytes({1, 2});
    hw::holdSource(block.segment);
    EXPECT_EQ(hw::peekbHeld(block.offset, 0), 1);
    hw::pokebHeldSource(block.offset, 9);
    EXPECT_EQ(hw::peekbHeld(block.offset, 0), 9);
    const FarPtr table = bench.host().servicesTable();
    hw::holdSource(table.segment);
    const uint8_t before = hw::peekbHeld(table.offset, 0);
    // The value differs from the old one, so a write that got through in spite of its fault would
    // show in the read below.
    hw::pokebHeldSource(table.offset, uint8_t(before + 1));
    EXPECT_EQ(hw::peekbHeld(table.offset, 0), before);
    ASSERT_THAT(bench.faults(), SizeIs(1));
    EXPECT_THAT(bench.faults()[0], HasSubstr("write to read-only"));
    bench.clearFaults();
}

TEST(HeldSegments, DestinationsOutsideTheWindowAreCheckedMemory) {
    test::Bench bench;
    const FarPtr block = bench.hostBlock(2);
    hw::holdDestination(block.segment);
    hw::pokebHeld(block.offset, 0x5A);
    hw::pokebHeldHigh(uint16_t(block.offset + 1), 0xA500);
    EXPECT_EQ(bench.read(block, 2), (std::vector<uint8_t>{0x5A, 0xA5}));
    EXPECT_THAT(bench.faults(), IsEmpty());
    hw::pokebHeld(uint16_t(block.offset + 2), 0);
    ASSERT_THAT(bench.faults(), SizeIs(1));
    EXPECT_THAT(bench.faults()[0], HasSubstr("driver write"));
    bench.clearFaults();
}

// A window destination held on one machine writes to the machine bound when it writes.
TEST(HeldSegments, WindowWritesReachTheBoundAdapter) {
    test::Bench first;
    hw::biosSetMode(0x12);
    // Zeroed after the mode set, so that the counts below cover just the held writes.
    first.vga().counters = {};
    hw::holdDestination(0xA000);
    hw::pokebHeld(0x0010, 0xF0);
    {
        test::Bench second;
        hw::biosSetMode(0x12);
        second.vga().counters = {};
        // The hold made before the second bench existed still serves here. If it kept a pointer
        // into the first adapter's memory, 0x0F would land in the wrong machine.
        hw::pokebHeld(0x0010, 0x0F);
        EXPECT_EQ(second.vga().planeByte(0, 0x0010), 0x0F);
        EXPECT_EQ(second.vga().counters.videoWrites, 1u);
    }
    first.machine().bind();
    hw::holdDestination(0xA000);
    hw::pokebHeld(0x0011, 0x3C);
    EXPECT_EQ(first.vga().planeByte(0, 0x0010), 0xF0);
    EXPECT_EQ(first.vga().planeByte(3, 0x0011), 0x3C);
    // The two writes are 0xF0 and 0x3C; the second bench's 0x0F is not among them.
    EXPECT_EQ(first.vga().counters.videoWrites, 2u);
}

}  // namespace
