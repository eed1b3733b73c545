// The GraphicsDevice built through the host model: its layout over the template, the pattern
// records and the three blocks, and what each failure leaves recorded for the close.
#include <gtest/gtest.h>

#include <functional>

#include "config/config.h"
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "host/host_services.h"
#include "hw/hw.h"
#include "tests/support/bench.h"
#include "tools/config/config_builder.h"

namespace test {
namespace {

using tools::Bytes;
using tools::ConfigBuilder;

// Reads a little-endian word: bytes 05 00 give 5. There is no bounds check, so at + 1 must lie
// inside the bytes.
uint16_t wordOf(const Bytes& bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
// Far pointers are stored offset word first, segment word second.
FarPtr farOf(const Bytes& bytes, size_t at) {
    return FarPtr{wordOf(bytes, at), wordOf(bytes, at + 2)};
}

// A test calls build(), looks at the object and the blocks in host memory, and ends with
// closeAndExpectEverythingBack(). The driver's state is the global drv, so build() has to point it
// at this bench's host before the first driver call.
class DeviceBuild : public ::testing::Test {
   protected:
    Bench bench;
    sim::HostModel& host() { return bench.host(); }

    // Opens the resource as the open sequence would and answers QUERY_DEVICE.
    int16_t build(const Bytes& resource) {
        drv.hostServices = host().servicesTable();
        const uint32_t handle =
            host().createObject(sim::HOST_KIND_RESOURCE, resource, sim::Handover::HOST_KEEPS);
        // EXPECT rather than ASSERT, because a gtest ASSERT can only return from a void function.
        EXPECT_EQ(CfgOpenResource(handle), 0);
        // Dropping the calls made by the open leaves the log with the build's calls alone, which
        // the tests compare name by name.
        host().log.clear();
        return CfgQuery(QUERY_DEVICE, hw::dataAddress(&drv.deviceObject));
    }
    // Returns a snapshot of the object's bytes. It goes through the handle the build stored in
    // drv, so it is of use only after a build that obtained an object, and before the close.
    Bytes device() { return host().objectBytes(drv.deviceObject); }
    Bytes block(FarPtr at, uint32_t count) { return bench.read(at, count); }

    // What CfgCloseResource gives back must be exactly what the build obtained.
    void closeAndExpectEverythingBack() {
        CfgCloseResource();
        EXPECT_EQ(host().report(), std::vector<std::string>{});
    }
};

TEST_F(DeviceBuild, LaysTheDriverFieldsOverTheTemplate) {
    ASSERT_EQ(build(tools::testConfiguration()), 0);
    // This order is what the failure tests count on: call 1 is the object, 2 its address, 3 the
    // pattern block, 4 the byte table, 5 the entry table.
    EXPECT_EQ(host().loggedNames(),
              (std::vector<std::string>{"HostAllocObject", "HostSlotAddress", "HostAllocMem",
                                        "HostAllocMem", "HostAllocMem"}));
    const sim::HostObject* object = host().object(drv.deviceObject);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->kind, DEVICE_OBJECT_KIND);
    EXPECT_EQ(object->size, DEVICE_OBJECT_BYTES);
    const Bytes bytes = device();

    // Patterns {8 x 8} and {4 x 12}: the second starts 8 bytes into the block of 16.
    const FarPtr bits = farOf(bytes, 0x18);
    const uint16_t records[2][4] = {{8, 8, 0, 0}, {4, 12, 0, 0}};
    for (int i = 0; i < 2; ++i) {
        // Records are 16 bytes apart, so the second pattern's bits pointer, 8 bytes into its
        // record, sits at 0x28 where the first's is at 0x18.
        const size_t at = DEVICE_PATTERN_RECORDS + 16 * size_t(i);
        EXPECT_EQ(wordOf(bytes, at), records[i][0]);
        EXPECT_EQ(wordOf(bytes, at + 2), records[i][1]);
        EXPECT_EQ(wordOf(bytes, at + 4), 0) << "record " << i;
        EXPECT_EQ(wordOf(bytes, at + 6), 0) << "record " << i;
        // The offset is 8 * i because the first pattern takes 8 rows of one byte. The second takes
        // 4 rows of two bytes, which fills the block to 16.
        EXPECT_EQ(farOf(bytes, at + 8), farAdd(bits, uint16_t(8 * i))) << "record " << i;
        EXPECT_EQ(wordOf(bytes, at + 12), 0);
        EXPECT_EQ(wordOf(bytes, at + 14), 0);
    }
    // The first eight bytes are the 8 x 8 pattern, a byte a row. The rest are the 12-wide rows as
    // byte pairs, F0 F0, 0F 00, FF F0 and 00 00, where the low four bits of each second byte lie
    // beyond the width.
    EXPECT_EQ(block(bits, 16), (Bytes{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xF0, 0xF0,
                                      0x0F, 0x00, 0xFF, 0xF0, 0x00, 0x00}));

    EXPECT_EQ(wordOf(bytes, DEVICE_BYTE_TABLE_LENGTH), 5);
    EXPECT_EQ(block(farOf(bytes, DEVICE_BYTE_TABLE), 5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(wordOf(bytes, DEVICE_ENTRY_COUNT), 3);
    const Bytes entries = block(farOf(bytes, DEVICE_ENTRY_TABLE), 45);
    // Entries are 15 bytes with no padding between them; byte i of entry e is 0x10 * (e + 1) + i,
    // so the second entry runs from 0x20 to 0x2E.
    for (size_t e = 0; e < 3; ++e)
        for (size_t i = 0; i < 15; ++i) EXPECT_EQ(entries[e * 15 + i], uint8_t(0x10 * (e + 1) + i));
    EXPECT_EQ(host().blocks().size(), 3u);
    EXPECT_EQ(host().blocks()[0].size, 16u);
    EXPECT_EQ(host().blocks()[1].size, 5u);
    EXPECT_EQ(host().blocks()[2].size, 45u);

    // Each slot is a four-byte far pointer, and slot order must follow the procedure numbers
    // counted up from PROC_PRIMITIVE_BASE.
    for (uint16_t i = 0; i < PRIMITIVE_COUNT; ++i)
        EXPECT_EQ(farOf(bytes, DEVICE_PRIMITIVES + 4u * i),
                  hw::procedureAddress(uint16_t(PROC_PRIMITIVE_BASE + i)))
            << "primitive slot " << i + 1;

    // Every byte the driver does not own is the template's.
    for (uint16_t i = 0; i < DEVICE_OBJECT_BYTES; ++i) {
        // 0x10 to 0x2F are the two 16-byte pattern records. The range depends on this
        // configuration's pattern count: a third pattern would move its end to 0x40. From 0x100
        // on, the fields are checked above rather than against the template.
        const bool driverField = (i >= 0x10 && i < 0x30) || i >= 0x100;
        if (!driverField) {
            EXPECT_EQ(bytes[i], tools::testTemplateByte(i)) << "byte " << i;
        }
    }
    closeAndExpectEverythingBack();
}

TEST_F(DeviceBuild, PrimitivePointersReachThePrimitives) {
    ASSERT_EQ(build(tools::testConfiguration()), 0);
    // The sixth slot is GfxNop: a far call with no words reaches it and returns.
    const Bytes bytes = device();
    // Slots are four bytes, so the sixth is at 5 * 4 = 20.
    bench.callFar(farOf(bytes, DEVICE_PRIMITIVES + 20), {});
    EXPECT_TRUE(bench.faults().empty());
    closeAndExpectEverythingBack();
}

TEST_F(DeviceBuild, RowBytesFollowThePatternWidths) {
    // Widths 1, 16 and 17 take one, two and three bytes a row.
    const tools::chunk::Pattern narrow{2, 1, {0x80, 0x00}};
    const tools::chunk::Pattern pair{1, 16, {0x12, 0x34}};
    const tools::chunk::Pattern wide{2, 17, {1, 2, 3, 4, 5, 6}};
    // The bits take 2 * 1, 1 * 2 and 2 * 3 bytes for the three patterns, 10 in total, so the
    // second pattern starts at 2 and the third at 4.
    ASSERT_EQ(build(tools::testConfigurationBuilder()
                        .replace(TAG_PATTERNS, tools::chunk::patterns({narrow, pair, wide}))
                        .bytes()),
              0);
    const Bytes bytes = device();
    const FarPtr bits = farOf(bytes, 0x18);
    EXPECT_EQ(farOf(bytes, 0x28), farAdd(bits, 2));
    EXPECT_EQ(farOf(bytes, 0x38), farAdd(bits, 4));
    EXPECT_EQ(host().blocks()[0].size, 10u);
    closeAndExpectEverythingBack();
}

// Builds a pattern chunk whose count and total need not agree with its sizes, which is how the
// tests reach the build's checks. The words are count, total, then twelve height and width pairs
// ending at byte 52. All twelve pairs are filled whatever the count says, and the total's worth of
// zero bytes follows as the bits.
Bytes patternsWithHead(uint16_t count, uint16_t total, uint16_t height, uint16_t width) {
    Bytes data(PATTERN_HEAD_BYTES + total, 0);
    tools::setWord(data, 0, count);
    tools::setWord(data, 2, total);
    for (size_t i = 0; i < 12; ++i) {
        tools::setWord(data, 4 + 4 * i, height);
        tools::setWord(data, 6 + 4 * i, width);
    }
    return data;
}

TEST_F(DeviceBuild, NoPatternsKeepsTheTemplateAndStillAsksForTheBlock) {
    ASSERT_EQ(build(tools::testConfigurationBuilder()
                        .replace(TAG_PATTERNS, patternsWithHead(0, 4, 8, 8))
                        .bytes()),
              0);
    const Bytes bytes = device();
    // With a count of 0 even the record area from 0x10 keeps the template's bytes, unlike the
    // two-pattern build above.
    for (uint16_t i = 0x10; i < 0x100; ++i)
        EXPECT_EQ(bytes[i], tools::testTemplateByte(i)) << "byte " << i;
    ASSERT_EQ(host().blocks().size(), 3u);
    // The block's size comes from the chunk's total, 4, and not from the pattern count.
    EXPECT_EQ(host().blocks()[0].size, 4u);
    closeAndExpectEverythingBack();
}

TEST_F(DeviceBuild, AZeroTotalStillAsksTheHostForABlock) {
    // This host has no zero-byte blocks: its null answer is the build's 2.
    EXPECT_EQ(build(tools::testConfigurationBuilder()
                        .replace(TAG_PATTERNS, patternsWithHead(0, 0, 8, 8))
                        .bytes()),
              CFG_ERR_NO_MEMORY);
    // One request shows that the build stops at the first refused block instead of going on to the
    // byte table.
    ASSERT_EQ(host().callCount(HOST_ALLOC_MEM), 1u);
    EXPECT_EQ(host().log.back().words, (std::vector<uint16_t>{0, 0}));
    closeAndExpectEverythingBack();
}

// One way for the build to fail: either change takes a chunk away or spoils it, or failingCall
// makes the host refuse. The counts are what the driver must have recorded by then, since the
// close gives back from that record.
struct FailureCase {
    const char* what;
    std::function<void(ConfigBuilder&)> change;
    uint64_t failingCall;  // service call of the build that fails (1 = HostAllocObject), 0 none
    int16_t status;
    uint16_t objects, blocks;  // recorded for the close
};

// The object is obtained before any chunk is looked up, so a missing template already leaves one
// object. Each later chunk is looked up after the previous block is obtained, hence 0, 1 and 2
// blocks for missing patterns, device bytes and device entries. The 13-pattern total, 13 * 8 =
// 104, fits its sizes, so the count alone is refused. Two 8 x 8 patterns need 16 bytes, one more
// than the 15 given.
TEST_F(DeviceBuild, FailuresLeaveWhatWasObtainedRecorded) {
    const auto none = [](ConfigBuilder&) {};
    const FailureCase cases[] = {
        {"no object", none, 1, CFG_ERR_NO_MEMORY, 0, 0},
        {"no device template", [](ConfigBuilder& b) { b.without(TAG_DEVICE); }, 0, CFG_ERR_NO_CHUNK,
         1, 0},
        {"short device template",
         [](ConfigBuilder& b) {
             b.replace(TAG_DEVICE, Bytes(0x123))
                 .without(TAG_PATTERNS)
                 .without(TAG_DEVICE_BYTES)
                 .without(TAG_DEVICE_ENTRIES)
                 .without(TAG_AUX_PAIRS)
                 .without(TAG_AUX_TABLE);
         },
         0, CFG_ERR_NO_CHUNK, 1, 0},
        {"no patterns", [](ConfigBuilder& b) { b.without(TAG_PATTERNS); }, 0, CFG_ERR_NO_CHUNK, 1,
         0},
        {"no device bytes", [](ConfigBuilder& b) { b.without(TAG_DEVICE_BYTES); }, 0,
         CFG_ERR_NO_CHUNK, 1, 1},
        {"no device entries", [](ConfigBuilder& b) { b.without(TAG_DEVICE_ENTRIES); }, 0,
         CFG_ERR_NO_CHUNK, 1, 2},
        {"no pattern block", none, 3, CFG_ERR_NO_MEMORY, 1, 0},
        {"no byte table block", none, 4, CFG_ERR_NO_MEMORY, 1, 1},
        {"no entry table block", none, 5, CFG_ERR_NO_MEMORY, 1, 2},
        {"13 patterns",
         [](ConfigBuilder& b) { b.replace(TAG_PATTERNS, patternsWithHead(13, 13 * 8, 8, 8)); }, 0,
         CFG_ERR_NO_CHUNK, 1, 0},
        {"total below the sizes",
         [](ConfigBuilder& b) { b.replace(TAG_PATTERNS, patternsWithHead(2, 15, 8, 8)); }, 0,
         CFG_ERR_NO_CHUNK, 1, 0},
    };
    for (const FailureCase& c : cases) {
        // A bench for each case keeps one case's objects, blocks and armed failure out of the next
        // one's host.
        Bench fresh;
        ConfigBuilder builder = tools::testConfigurationBuilder();
        c.change(builder);
        drv.hostServices = fresh.host().servicesTable();
        const uint32_t resource = fresh.host().createObject(
            sim::HOST_KIND_RESOURCE, builder.bytes(), sim::Handover::HOST_KEEPS);
        ASSERT_EQ(CfgOpenResource(resource), 0) << c.what;
        // Armed after the open, so that call 1 is the build's HostAllocObject and not a call of
        // the open.
        fresh.host().failCallNumber(c.failingCall);
        // The marker shows that a refused object makes the build store 0 over the old handle
        // rather than leave it untouched.
        drv.deviceObject = 0xDEADBEEF;
        EXPECT_EQ(CfgQuery(QUERY_DEVICE, hw::dataAddress(&drv.deviceObject)), c.status) << c.what;
        // Read before the close, which works from these records.
        EXPECT_EQ(drv.config.cfgObjectCount, c.objects) << c.what;
        EXPECT_EQ(drv.config.cfgBlockCount, c.blocks) << c.what;
        if (c.objects == 0) {
            EXPECT_EQ(drv.deviceObject, 0u) << c.what;
        }
        CfgCloseResource();
        // An empty report after a half-finished build means the close gave back exactly what had
        // been obtained.
        EXPECT_EQ(fresh.host().report(), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(DeviceBuild, AFailedTableBlockLeavesItsCountAndNullInTheObject) {
    drv.hostServices = host().servicesTable();
    const uint32_t resource = host().createObject(
        sim::HOST_KIND_RESOURCE, tools::testConfiguration(), sim::Handover::HOST_KEEPS);
    ASSERT_EQ(CfgOpenResource(resource), 0);
    host().failCallNumber(4);  // the byte table's block
    EXPECT_EQ(CfgQuery(QUERY_DEVICE, hw::dataAddress(&drv.deviceObject)), CFG_ERR_NO_MEMORY);
    // The failed build leaves its handle in place, so the unfinished object can still be read
    // until the close.
    const Bytes bytes = device();
    // The length is stored although its block was refused, so a length of 5 does not mean that a
    // table exists; the pointer has to be tested.
    EXPECT_EQ(wordOf(bytes, DEVICE_BYTE_TABLE_LENGTH), 5);
    EXPECT_TRUE(isNull(farOf(bytes, DEVICE_BYTE_TABLE)));
    closeAndExpectEverythingBack();
}

}  // namespace
}  // namespace test
