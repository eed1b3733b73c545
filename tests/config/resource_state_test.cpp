// CfgOpenResource's codes and states, the bookkeeping tables and CfgCloseResource, FarCopy.
#include <gtest/gtest.h>

#include "host/host_services.h"
#include "tests/config/config_fixture.h"

namespace {

using test::ConfigBench;
using tools::ConfigBuilder;

// Just one version is accepted, so its neighbours on both sides are tried. The six-byte resource
// ends in 3, 1, which would read as 0x0103 low byte first, yet it gets the version code as well.
TEST(ResourceState, OpenCodes) {
    const struct {
        const char* what;
        std::vector<uint8_t> resource;
        int16_t status;
    } cases[] = {
        {"version 0x0103", ConfigBuilder().bytes(), 0},
        {"version 0x0102", ConfigBuilder().version(0x0102).bytes(), CFG_ERR_BAD_VERSION},
        {"version 0x0104", ConfigBuilder().version(0x0104).bytes(), CFG_ERR_BAD_VERSION},
        {"too short for a header", {6, 0, 0, 0, 3, 1}, CFG_ERR_BAD_VERSION},
    };
    for (const auto& c : cases) {
        ConfigBench config;
        EXPECT_EQ(config.open(c.resource), c.status) << c.what;
        // The flag follows the status, while the slot and the base address below are set even when
        // the open fails.
        EXPECT_EQ(drv.config.cfgOpen, c.status == 0 ? 1 : 0) << c.what;
        // Bound and addressed whatever the version said.
        EXPECT_EQ(config.bench.host().slotHandle(RESOURCE_SLOT), config.handle) << c.what;
        EXPECT_EQ(drv.config.cfgBase, config.bench.host().objectAddress(config.handle)) << c.what;
    }
    ConfigBench config;
    // A zero handle is turned down before any host service is called, hence the empty log.
    EXPECT_EQ(CfgOpenResource(0), CFG_ERR_NO_HANDLE);
    EXPECT_EQ(config.bench.host().log.size(), 0u);
}

// Both opens use the same bench: had the refused one left the open flag set, the second would
// return CFG_ERR_ALREADY_OPEN.
TEST(ResourceState, VersionFailureLeavesItClosedSoALaterOpenWorks) {
    ConfigBench config;
    ASSERT_EQ(config.open(ConfigBuilder().version(0x0102).bytes()), CFG_ERR_BAD_VERSION);
    EXPECT_EQ(config.open(tools::testConfiguration()), 0);
}

TEST(ResourceState, SecondOpenIsRefusedAndTheFirstStaysIntact) {
    ConfigBench config;
    ASSERT_EQ(config.open(tools::testConfiguration()), 0);
    CfgFindChunk(TAG_FONT);
    // With one block recorded, a second open that started the tables afresh would show as a count
    // of 0 below.
    CfgRecordBlock(FarPtr{0, 0x2000}, 10);
    const ConfigState before = drv.config;
    // Taken before the second open, so that any service it called would lengthen the log.
    const size_t calls = config.bench.host().log.size();
    const uint32_t other = config.bench.host().createResource(ConfigBuilder().bytes());
    EXPECT_EQ(CfgOpenResource(other), CFG_ERR_ALREADY_OPEN);
    EXPECT_EQ(config.bench.host().log.size(), calls);  // not even bound
    EXPECT_EQ(drv.config.cfgBase, before.cfgBase);
    EXPECT_EQ(drv.config.cfgCursor, before.cfgCursor);
    EXPECT_EQ(drv.config.cfgBlockCount, 1);
    drv.config.cfgBlockCount = 0;  // the block was made up; nothing to give back
}

// One object and three blocks fill the tables of the device build, so this close has as much to
// give back as it can.
TEST(ResourceState, CloseGivesBackObjectsThenBlocksEachLastFirst) {
    ConfigBench config;
    ASSERT_EQ(config.open(tools::testConfiguration()), 0);
    const uint32_t object = HostAllocObject(0x27, 0x124, DEVICE_SLOT);
    CfgRecordObject(object, 0x124);
    const FarPtr blocks[] = {HostAllocMem(16), HostAllocMem(5), HostAllocMem(45)};
    // Three different sizes, so that a block freed with another one's size is noticed.
    const uint32_t sizes[] = {16, 5, 45};
    for (int i = 0; i < 3; ++i) CfgRecordBlock(blocks[i], sizes[i]);
    // Drops the allocation calls; the indexes below then count from the first call of the close.
    config.bench.host().log.clear();

    EXPECT_EQ(CfgCloseResource(), 0);
    const std::vector<std::string> expected = {"HostFreeObject", "HostFreeMem", "HostFreeMem",
                                               "HostFreeMem"};
    EXPECT_EQ(config.bench.host().loggedNames(), expected);
    const auto& log = config.bench.host().log;
    // The handle goes as high word and low word, followed by the recorded size.
    EXPECT_EQ(log[0].words,
              (std::vector<uint16_t>{uint16_t(object >> 16), uint16_t(object), 0x124}));
    for (int i = 0; i < 3; ++i) {
        // Entry 0 of the log is the object, so the blocks start at entry 1 and run backwards: i =
        // 0 pairs with blocks[2], the one of 45 bytes.
        const FarPtr block = blocks[2 - i];
        EXPECT_EQ(log[1 + i].words,
                  (std::vector<uint16_t>{block.segment, block.offset, 0, uint16_t(sizes[2 - i])}));
    }
    EXPECT_EQ(drv.config.cfgOpen, 0);
    // With both counts at zero, another close would have nothing left to give back.
    EXPECT_EQ(drv.config.cfgObjectCount, 0);
    EXPECT_EQ(drv.config.cfgBlockCount, 0);
}

// The base and the cursor keep their old values after a close, so code that needs to know whether
// a resource is open must go by cfgOpen and not by the address.
TEST(ResourceState, CloseWithNothingRecordedOnlyClearsTheOpenFlag) {
    ConfigBench config;
    ASSERT_EQ(config.open(tools::testConfiguration()), 0);
    CfgFindChunk(TAG_PALETTE);
    const ConfigState before = drv.config;
    config.bench.host().log.clear();
    EXPECT_EQ(CfgCloseResource(), 0);
    EXPECT_TRUE(config.bench.host().log.empty());
    EXPECT_EQ(drv.config.cfgOpen, 0);
    EXPECT_EQ(drv.config.cfgBase, before.cfgBase);
    EXPECT_EQ(drv.config.cfgCursor, before.cfgCursor);
}

using ResourceStateDeathTest = ::testing::Test;

// The device build records one object and three blocks; a fourth record is a broken driver.
TEST(ResourceStateDeathTest, RecordsBeyondTheCapacityStopTheDriver) {
    // In this style the child process runs the test binary again from its start instead of going
    // on from a fork, which matters if threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the counts it changes there do not reach this one.
    // The text must appear in what the child prints to its error stream.
    EXPECT_DEATH(
        {
            drv.config.cfgBlockCount = 0;
            for (int i = 0; i < 4; ++i) CfgRecordBlock(FarPtr{0, 0x2000}, 1);
        },
        "cfgBlockCount < CFG_BLOCK_CAPACITY");
    EXPECT_DEATH(
        {
            drv.config.cfgObjectCount = 0;
            for (int i = 0; i < 2; ++i) CfgRecordObject(1, 1);
        },
        "cfgObjectCount < CFG_OBJECT_CAPACITY");
}

// The counts cover zero, odd and even. The source holds 0x41 to 0x48 and the target 0xEE, so a
// byte too many or too few changes the comparison.
TEST(FarCopy, CopiesExactlyCountBytes) {
    for (uint16_t count : {0, 1, 2, 5, 6}) {
        test::Bench bench;
        std::vector<uint8_t> source(8);
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(0x41 + i);
        const FarPtr from = bench.hostBytes(source);
        const FarPtr to = bench.hostBytes(std::vector<uint8_t>(8, 0xEE));
        FarCopy(to, from, count);
        std::vector<uint8_t> expected(8, 0xEE);
        std::copy_n(source.begin(), count, expected.begin());
        EXPECT_EQ(bench.read(to, 8), expected) << count;
    }
}

// Odd counts end with one byte: a 5-byte copy into the last 5 bytes of a block never
// touches the byte after it (a sixth byte would be a strict-memory fault).
TEST(FarCopy, OddCountEndsWithASingleByteAtTheEndOfABlock) {
    test::Bench bench;
    const FarPtr from = bench.hostBytes({1, 2, 3, 4, 5});
    // The block is exactly as long as the copy.
    const FarPtr to = bench.hostBlock(5);
    FarCopy(to, from, 5);
    EXPECT_EQ(bench.read(to, 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

}  // namespace
