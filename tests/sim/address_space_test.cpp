// The modelled address space as the driver reaches it through hw::: plain memory, the VGA
// window, the data segment backed by the DriverState, and strict lending.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/driver_state.h"
#include "host/host_services.h"
#include "hw/hw.h"
#include "tests/support/bench.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The expected bytes show two rules: words are stored low byte first, so 0x1234 becomes 0x34,
// 0x12, and a new block starts filled with zeros.
TEST(AddressSpace, LentBlockReadsBackWhatTheDriverWrote) {
    test::Bench bench;
    const FarPtr block = bench.hostBlock(8);
    hw::pokew(block, 0x1234);
    hw::pokeb(farAdd(block, 7), 0xAB);
    EXPECT_EQ(hw::peekw(block), 0x1234);
    EXPECT_EQ(bench.read(block, 8), (std::vector<uint8_t>{0x34, 0x12, 0, 0, 0, 0, 0, 0xAB}));
    EXPECT_THAT(bench.faults(), IsEmpty());
}

// A fault is recorded and execution goes on, so one test can provoke two. Distance counts from 1:
// in a 5-byte block, offset 5 is already 1 byte past the end.
TEST(AddressSpace, AccessJustPastABlockFaultsNamingTheBlock) {
    test::Bench bench;
    const FarPtr block = bench.hostBlock(5);
    hw::peekb(farAdd(block, 5));
    hw::pokeb(farAdd(block, 6), 1);
    const std::vector<std::string> faults = bench.faults();
    ASSERT_THAT(faults, SizeIs(2));
    EXPECT_THAT(faults[0], HasSubstr("driver read"));
    EXPECT_THAT(faults[0], HasSubstr("1 bytes past the end of test block"));
    EXPECT_THAT(faults[1], HasSubstr("driver write"));
    bench.clearFaults();
}

// Offsets of 0 mean each block starts on a 16-byte boundary. The loop turns each linear address
// back into a far pointer, for example 0x12345 into segment 0x1234, offset 5, and reads every gap
// byte once, so the fault count must equal the gap's length.
TEST(AddressSpace, BlocksAreParagraphAlignedWithAnUnlentGapBetween) {
    test::Bench bench;
    const FarPtr first = bench.hostBlock(0x30);
    const FarPtr second = bench.hostBlock(0x10);
    EXPECT_EQ(first.offset, 0);
    EXPECT_EQ(second.offset, 0);
    EXPECT_GE(linearAddress(second), linearAddress(first) + 0x30 + sim::AddressSpace::GUARD_BYTES);
    // Every byte between the two faults.
    for (uint32_t gap = linearAddress(first) + 0x30; gap < linearAddress(second); ++gap)
        hw::peekb(FarPtr{uint16_t(gap & 15), uint16_t(gap >> 4)});
    EXPECT_EQ(bench.machine().faults.count(), linearAddress(second) - linearAddress(first) - 0x30);
    bench.clearFaults();
}

// A released region keeps its kind and name, which lets the message tell a stale pointer from a
// stray one. Shifting the linear address right by 4 loses nothing because allocations are
// paragraph aligned.
TEST(AddressSpace, FreedRegionFaultsAndSaysSo) {
    test::Bench bench;
    sim::AddressSpace& memory = bench.machine().memory;
    const uint32_t linear = memory.allocate(16, sim::RegionOwner::HOST_BLOCK, "scratch");
    memory.release(linear);
    hw::peekb(FarPtr{0, uint16_t(linear >> 4)});
    ASSERT_THAT(bench.faults(), SizeIs(1));
    EXPECT_THAT(bench.faults()[0], HasSubstr("inside freed host block 'scratch'"));
    bench.clearFaults();
}

TEST(AddressSpace, WithoutStrictModeUnlentMemoryIsPlainMemory) {
    test::Bench bench(test::BenchOptions{.strict = false});
    // FarPtr lists the offset first, so this is 0050:0000.
    const FarPtr unlent{0, 0x0050};
    hw::pokeb(unlent, 0x5A);
    EXPECT_EQ(hw::peekb(unlent), 0x5A);
    EXPECT_THAT(bench.faults(), IsEmpty());
}

TEST(AddressSpace, ReadOnlyRegionsRefuseDriverWritesInAnyMode) {
    test::Bench bench(test::BenchOptions{.strict = false});
    const FarPtr table = bench.host().servicesTable();
    const uint16_t before = hw::peekw(farAdd(table, HOST_ALLOC_MEM));
    hw::pokew(farAdd(table, HOST_ALLOC_MEM), 0);
    EXPECT_EQ(hw::peekw(farAdd(table, HOST_ALLOC_MEM)), before);
    // One word write gives two faults, one for each byte refused. The reads of the same table add
    // none.
    ASSERT_THAT(bench.faults(), SizeIs(2));
    EXPECT_THAT(bench.faults()[0], HasSubstr("read-only"));
    EXPECT_THAT(bench.faults()[0], HasSubstr("host table"));
    bench.clearFaults();
}

TEST(AddressSpace, WindowAccessGoesThroughTheAdapter) {
    test::Bench bench;
    // A graphics mode (the BIOS starts in text mode 3): write mode 0, all planes, bit mask 0xFF.
    bench.machine().bios.setMode(0x12);
    // One processor write reaches all four planes, so the later read gives 0xC3 whichever plane is
    // selected.
    hw::pokeb(FarPtr{0x0123, 0xA000}, 0xC3);
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(bench.vga().planeByte(plane, 0x0123), 0xC3);
    // The four planeByte calls look into the model without counting as accesses, which is why
    // videoReads can still be exactly 1 below.
    EXPECT_EQ(bench.vga().counters.videoWrites, 1u);
    EXPECT_EQ(hw::peekb(FarPtr{0x0123, 0xA000}), 0xC3);
    EXPECT_EQ(bench.vga().counters.videoReads, 1u);
    EXPECT_THAT(bench.faults(), IsEmpty());
}

// The state and the data segment are the same storage, checked in both directions: a field
// assignment is visible through memory, and the bytes 0x00, 0xB8 written to memory read back as
// 0xB800 in the field.
TEST(AddressSpace, DataSegmentIsTheDriverStateItself) {
    test::Bench bench;
    const FarPtr videoSegment = hw::dataAddress(&drv.videoSegment);
    EXPECT_EQ(videoSegment.offset, offsetof(DriverState, videoSegment));
    EXPECT_EQ(videoSegment.segment, bench.machine().driver.dataSegment);
    drv.videoSegment = 0xA000;
    EXPECT_EQ(bench.readWord(videoSegment), 0xA000);
    bench.write(videoSegment, {0x00, 0xB8});
    EXPECT_EQ(drv.videoSegment, 0xB800);
    hw::pokew(hw::dataAddress(&drv.rowBytes), 0x0700);
    EXPECT_EQ(drv.rowBytes, 0x0700);
    EXPECT_THAT(bench.faults(), IsEmpty());
}

TEST(AddressSpace, CopyFarCopiesFrontToBackByteByByte) {
    test::Bench bench;
    const FarPtr block = bench.hostBytes({1, 2, 3, 4, 5, 6});
    // Overlapping forward copy: a byte-by-byte copy propagates the first bytes.
    hw::copyFar(farAdd(block, 2), block, 4);
    // Destination bytes 2 and 3 receive 1 and 2, then become the source for bytes 4 and 5. A copy
    // that handled overlap would leave 1, 2, 1, 2, 3, 4.
    EXPECT_EQ(bench.read(block, 6), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2}));
    EXPECT_THAT(bench.faults(), IsEmpty());
}

}  // namespace
