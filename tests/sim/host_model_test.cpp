// The host model as the driver meets it through the HostServices table: services, failure
// injection, the log, moving objects, files, and the end-of-session report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frame/driver_state.h"
#include "host/host_services.h"
#include "hw/hw.h"
#include "sim/host_words.h"
#include "tests/support/bench.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// A bench whose driver state knows the host's table, as after the start of DrvOpen.
struct HostBench {
    // The Host calls take no host argument and find this bench's host through the global drv, so
    // the table must be stored before the first of them.
    HostBench() { drv.hostServices = bench.host().servicesTable(); }
    // Declared ahead of the reference below, because members are initialized in this order and
    // host is taken from bench.
    test::Bench bench;
    sim::HostModel& host = bench.host();
};

TEST(HostModel, TableHoldsAGateAtEveryServiceOffsetAndNothingElse) {
    HostBench fixture;
    const FarPtr table = fixture.host.servicesTable();
    // An entry is four bytes, the offset word and then the segment word. An offset without a
    // service name must hold a null pointer, so that a gate added without a name fails here too.
    for (uint16_t offset = 0; offset < HOST_SERVICES_BYTES; offset += 4) {
        const FarPtr entry{fixture.bench.readWord(farAdd(table, offset)),
                           fixture.bench.readWord(farAdd(table, uint16_t(offset + 2)))};
        const sim::Gate* gate = fixture.bench.machine().gates.find(entry);
        const char* name = sim::HostModel::serviceName(offset);
        if (name == nullptr) {
            EXPECT_TRUE(isNull(entry)) << "offset " << offset;
        } else {
            ASSERT_NE(gate, nullptr) << name;
            EXPECT_EQ(gate->name, name);
        }
    }
    // A call through an unbound pointer reaches no procedure.
    hw::farCall(FarPtr{fixture.bench.readWord(farAdd(table, 0x20)), 0});
    EXPECT_THAT(fixture.bench.faults(), SizeIs(1));
    fixture.bench.clearFaults();
}

TEST(HostModel, MemoryBlockIsLentUntilGivenBack) {
    HostBench fixture;
    const FarPtr block = HostAllocMem(0x20);
    ASSERT_FALSE(isNull(block));
    hw::pokeb(farAdd(block, 0x1F), 1);
    EXPECT_THAT(fixture.bench.faults(), IsEmpty());
    hw::pokeb(farAdd(block, 0x20), 1);  // one past the end
    EXPECT_THAT(fixture.bench.faults(), SizeIs(1));
    HostFreeMem(block, 0x20);
    hw::peekb(block);
    // Faults add up until they are cleared: the first is the write at 0x20, the second this read
    // after the block was given back. Neither appears in the host's report, which keeps its own
    // account of services.
    ASSERT_THAT(fixture.bench.faults(), SizeIs(2));
    EXPECT_THAT(fixture.bench.faults()[1], HasSubstr("freed host block"));
    EXPECT_THAT(fixture.host.report(), IsEmpty());
    fixture.bench.clearFaults();
}

TEST(HostModel, ReportListsLeaksDoubleReturnsAndWrongSizes) {
    HostBench fixture;
    const FarPtr leaked = HostAllocMem(0x10);
    const FarPtr twice = HostAllocMem(0x10);
    HostFreeMem(twice, 0x10);
    HostFreeMem(twice, 0x10);
    const FarPtr resized = HostAllocMem(0x30);
    // A return with the wrong size still counts as a return. This block and the object below each
    // give one line about their size and none about a leak.
    HostFreeMem(resized, 0x20);
    const uint32_t object = HostAllocObject(0x27, 0x124, DEVICE_SLOT);
    HostFreeObject(object, 0x100);
    HostAllocObject(0x27, 0x10, DEVICE_SLOT);
    ASSERT_FALSE(isNull(leaked));

    const std::vector<std::string> report = fixture.host.report();
    // Misuse comes first, in the order of the calls, and then what is still out: the object of
    // kind 0x27, and last the block in leaked. The first, correct return of twice adds nothing.
    ASSERT_THAT(report, SizeIs(5));
    EXPECT_THAT(report[0], HasSubstr("given back twice"));
    EXPECT_THAT(report[1], HasSubstr("given back with size 0x20, obtained with 0x30"));
    EXPECT_THAT(report[2], HasSubstr("given back with size 0x100, obtained with 0x124"));
    EXPECT_THAT(report[3], HasSubstr("(kind 0x27, size 0x10) not given back"));
    EXPECT_THAT(report[4], HasSubstr("size 0x10) not given back"));
}

TEST(HostModel, ResourceObjectIsAddressableThroughItsSlotAndGivenBackWithItsSize) {
    HostBench fixture;
    // The resource starts with its own size as a little-endian word: 06 00 is 6, the count of
    // bytes given here. The driver's side reads that word to know what size to give back.
    const uint32_t resource = fixture.host.createResource({0x06, 0x00, 0xAA, 0xBB, 0xCC, 0xDD});
    HostBindSlot(resource, RESOURCE_SLOT);
    const FarPtr at = HostSlotAddress(RESOURCE_SLOT);
    EXPECT_EQ(hw::peekw(at), 6);
    EXPECT_EQ(hw::peekb(farAdd(at, 5)), 0xDD);
    EXPECT_THAT(fixture.host.report(), ElementsAre(HasSubstr("not given back")));
    // The size is read through the slot's address before the call is made, while the object still
    // exists; after the free that address would be stale.
    HostFreeObject(resource, hw::peekw(at));
    EXPECT_THAT(fixture.host.report(), IsEmpty());
    EXPECT_THAT(fixture.bench.faults(), IsEmpty());
}

TEST(HostModel, RendererServicesMoveObjectsSoAKeptAddressGoesStale) {
    HostBench fixture;
    const uint32_t device = HostAllocObject(0x27, 0x124, DEVICE_SLOT);
    const FarPtr before = HostSlotAddress(DEVICE_SLOT);
    hw::pokew(farAdd(before, 0x10), 0xBEEF);
    // Opening the device moves the object and carries its contents along, so the address fetched
    // before the call no longer leads to it. Code that calls such a service must ask for the
    // slot's address again.
    const int16_t handle = HostOpenDevice(device, 0);
    EXPECT_EQ(handle, sim::HOST_DEFAULT_DEVICE_HANDLE);
    EXPECT_EQ(fixture.host.openedDeviceObject, device);

    const FarPtr after = HostSlotAddress(DEVICE_SLOT);
    EXPECT_NE(linearAddress(after), linearAddress(before));
    EXPECT_EQ(hw::peekw(farAdd(after, 0x10)), 0xBEEF);
    EXPECT_THAT(fixture.bench.faults(), IsEmpty());
    hw::peekw(farAdd(before, 0x10));
    // A word read at the old address makes two faults, one for each byte.
    EXPECT_THAT(fixture.bench.faults(), SizeIs(2));
    fixture.bench.clearFaults();

    // With motion switched off, the next renderer service leaves the address as it was.
    fixture.host.objectMotion = sim::ObjectMotion::STAY;
    HostBeginGraphic(handle, 0);
    EXPECT_EQ(HostSlotAddress(DEVICE_SLOT), after);
}

// A graphic the host makes for one call and drops after it leaves nothing to move or to fill
// the host's memory, however many calls there are; an object the host cannot make for want
// of memory is reported, not only seen by the driver as a null handle.
TEST(HostModel, KeptObjectsDroppedAfterUseAndMemoryFullReported) {
    HostBench fixture;
    const std::vector<uint8_t> graphic(0x21, 0);
    // If a drop kept its space, 20000 graphics of 33 bytes would pile up to 660,000 bytes, more
    // than the 640 KB of a PC's conventional memory.
    for (int i = 0; i < 20000; ++i) {
        const uint32_t handle = fixture.host.createGraphic(graphic);
        ASSERT_NE(handle, 0u) << "graphic " << i;
        fixture.host.dropObject(handle);
        EXPECT_TRUE(isNull(fixture.host.objectAddress(handle)));
    }
    const uint32_t kept = fixture.host.createGraphic(graphic);
    fixture.host.dropObject(HostAllocObject(0x27, 0x10, DEVICE_SLOT));  // not the host's: stays
    EXPECT_FALSE(isNull(HostSlotAddress(DEVICE_SLOT)));
    // The one line is for the driver's object, which the drop above left alone. The graphic in
    // kept belongs to the host and is not owed back.
    EXPECT_THAT(fixture.host.report(), ElementsAre(HasSubstr("not given back")));

    // The loop ends at the first zero handle, so one failed creation adds one line to the report.
    while (fixture.host.createGraphic(graphic) != 0) {
    }
    EXPECT_THAT(fixture.host.report(),
                ElementsAre(HasSubstr("the host's memory is full: no room for an object of kind "
                                      "0x31"),
                            HasSubstr("not given back")));
    EXPECT_FALSE(isNull(fixture.host.objectAddress(kept)));
    EXPECT_THAT(fixture.bench.faults(), IsEmpty());
}

TEST(HostModel, RendererHookAndRelayResults) {
    HostBench fixture;
    HostOpenDevice(0x00770001, 0);
    FarPtr seenParams{};
    // The hook stands in for the renderer and its result goes back to the driver unchanged: device
    // 5 gives 5 + 100 = 105. It captures by reference, so seenParams must outlive the calls.
    fixture.host.renderer = [&](sim::HostModel&, int16_t device, FarPtr params) {
        seenParams = params;
        return uint16_t(device + 100);
    };
    EXPECT_EQ(HostRenderGraphic(5, FarPtr{0x22, 0x3333}), 105);
    EXPECT_EQ(seenParams, (FarPtr{0x22, 0x3333}));
    fixture.host.gfx64Result = 0x11112222;
    fixture.host.gfx6CResult = 0x33334444;
    EXPECT_EQ(HostGfx64(5, 1, 2), 0x11112222u);
    EXPECT_EQ(HostGfx6C(5, 1, 2, 3, 4, 5, 6, FarPtr{0x9, 0x8}), 0x33334444u);
    // A far pointer is logged as two words, segment before offset, so FarPtr{0x9, 0x8} ends the
    // list as 8, 9.
    EXPECT_THAT(fixture.host.log.back().words, ElementsAre(5, 1, 2, 3, 4, 5, 6, 8, 9));
    HostCloseDevice(5);
    EXPECT_THAT(fixture.host.report(), IsEmpty());
}

TEST(HostModel, MapSegmentLeavesTheWordUnlessToldOtherwise) {
    HostBench fixture;
    drv.videoSegment = 0xA000;
    HostMapSegment(hw::dataAddress(&drv.videoSegment), 0x10000);
    EXPECT_EQ(drv.videoSegment, 0xA000);
    // This pairs with the first map, so the report below holds one line, for the second map that
    // is left open.
    HostUnmapSegment(drv.videoSegment);
    fixture.host.mappedSegment = 0xA400;
    HostMapSegment(hw::dataAddress(&drv.videoSegment), 0x10000);
    EXPECT_EQ(drv.videoSegment, 0xA400);
    EXPECT_THAT(fixture.host.report(), ElementsAre(HasSubstr("video window mapped")));
    EXPECT_THAT(fixture.host.loggedNames(),
                ElementsAre("HostMapSegment", "HostUnmapSegment", "HostMapSegment"));
    EXPECT_THAT(fixture.host.log[1].words, ElementsAre(0xA000));
}

TEST(HostModel, FailureSwitchesPerServiceAndByCallNumber) {
    HostBench fixture;
    fixture.host.failService(HOST_ALLOC_MEM);
    EXPECT_TRUE(isNull(HostAllocMem(0x10)));
    // The handle is not given a name because nothing here looks at the report.
    EXPECT_NE(HostAllocObject(1, 2, 0), 0u);  // other services still work
    fixture.host.clearFailures();

    // The number counts from this request and not from the start of the log. The allocation is
    // call 1 and succeeds, the open is call 2 and fails, and the next allocation works again
    // without clearing anything. In the log these are entries 2, 3 and 4, after the two calls made
    // above.
    fixture.host.failCallNumber(2);
    EXPECT_FALSE(isNull(HostAllocMem(0x10)));
    EXPECT_EQ(HostOpenDevice(1, 0), -1);
    EXPECT_FALSE(isNull(HostAllocMem(0x10)));
    EXPECT_TRUE(fixture.host.log[3].failed);
    EXPECT_FALSE(fixture.host.log[4].failed);
}

// The driver cannot see that its bind failed: the slot's address is null, and asking for it
// is the host's doing, not a fault of the driver's, until the slot is bound again.
TEST(HostModel, SlotWhoseBindFailedIsEmptyWithoutBlame) {
    HostBench fixture;
    const uint32_t resource = fixture.host.createResource({0x02, 0x00});
    fixture.host.failCallNumber(1);
    HostBindSlot(resource, RESOURCE_SLOT);
    EXPECT_TRUE(isNull(HostSlotAddress(RESOURCE_SLOT)));
    EXPECT_TRUE(isNull(HostSlotAddress(DEVICE_SLOT)));  // never bound: the driver's fault
    // The failure was spent on the first bind, so this one takes effect and the slot's address is
    // good again.
    HostBindSlot(resource, RESOURCE_SLOT);
    HostFreeObject(resource, hw::peekw(HostSlotAddress(RESOURCE_SLOT)));
    EXPECT_TRUE(isNull(HostSlotAddress(RESOURCE_SLOT)));  // bound, then freed
    // Three requests above got a null address after the failed bind, and two are reported: the
    // slot never bound, and the slot emptied by the free. The one that followed the failed bind is
    // left out.
    EXPECT_THAT(fixture.host.report(),
                ElementsAre("HostSlotAddress of empty slot 1", "HostSlotAddress of empty slot 0"));
}

// A resource whose address the host never gave is not owed back; one whose address the
// driver had is, however the later requests went. An unmap after a failed map is no fault;
// one with nothing ever mapped is.
TEST(HostModel, WithheldResourceAndFailedMapAreNotHeldAgainstTheDriver) {
    HostBench fixture;
    const uint32_t withheld = fixture.host.createResource({0x02, 0x00});
    const uint32_t seen = fixture.host.createResource({0x02, 0x00});
    fixture.host.failService(HOST_SLOT_ADDRESS);
    HostBindSlot(withheld, RESOURCE_SLOT);
    EXPECT_TRUE(isNull(HostSlotAddress(RESOURCE_SLOT)));
    fixture.host.clearFailures();
    HostBindSlot(seen, RESOURCE_SLOT);
    EXPECT_FALSE(isNull(HostSlotAddress(RESOURCE_SLOT)));
    // This later refusal does not cancel the debt, since the driver already had the address once
    // and could have read the size from it.
    fixture.host.failService(HOST_SLOT_ADDRESS);
    EXPECT_TRUE(isNull(HostSlotAddress(RESOURCE_SLOT)));
    fixture.host.clearFailures();

    drv.videoSegment = 0xA000;
    fixture.host.failService(HOST_MAP_SEGMENT);
    HostMapSegment(hw::dataAddress(&drv.videoSegment), 0x10000);
    fixture.host.clearFailures();
    HostUnmapSegment(drv.videoSegment);
    // The failed map excuses one unmap. The second has nothing to pair with and is the one
    // reported.
    HostUnmapSegment(drv.videoSegment);
    EXPECT_THAT(fixture.host.report(), ElementsAre("HostUnmapSegment with no window mapped",
                                                   "object " + sim::hexText(seen) +
                                                       " (kind 0x21, size 0x2) not given back"));
}

TEST(HostModel, FailedGiveBackStillTakesTheBlockBack) {
    HostBench fixture;
    const FarPtr block = HostAllocMem(0x10);
    fixture.host.failService(HOST_FREE_MEM);
    // The driver has no way to try again, so the call is logged as failed while the block counts
    // as returned.
    HostFreeMem(block, 0x10);
    EXPECT_TRUE(fixture.host.log.back().failed);
    EXPECT_THAT(fixture.host.report(), IsEmpty());
}

class HostFiles : public ::testing::Test {
   protected:
    HostFiles() {
        drv.hostServices = bench.host().servicesTable();
        bench.host().addFile("font.fnt", {1, 2, 3, 4, 5, 6, 7});
    }
    // Passes the name as the driver would, zero-terminated in drv.font.fontFile, and lets the host
    // write the full path to drv.fontLoad.path. The result is 0 on success. The copy checks no
    // length, so the name and its zero must fit in fontFile.
    uint16_t resolve(const std::string& name) {
        std::vector<uint8_t> bytes(name.begin(), name.end());
        bytes.push_back(0);
        std::copy(bytes.begin(), bytes.end(), drv.font.fontFile);
        return HostResolveFile(hw::dataAddress(drv.fontLoad.path),
                               hw::dataAddress(drv.font.fontFile));
    }
    test::Bench bench;
};

TEST_F(HostFiles, OnlyAPlainNameOfAnExistingFileResolves) {
    EXPECT_EQ(resolve("font.fnt"), 0);
    EXPECT_EQ(std::string(drv.fontLoad.path), bench.host().fileRoot() + "/font.fnt");
    for (const char* name : {"../font.fnt", "sub/font.fnt", "sub\\font.fnt", "/etc/passwd", "..",
                             "C:font.fnt", "", "missing.fnt"}) {
        SCOPED_TRACE(name);
        // Emptied before each name, so that the path left by the successful call above cannot be
        // mistaken for a new one. A refused name must leave the buffer empty.
        drv.fontLoad.path[0] = 0;
        EXPECT_NE(resolve(name), 0);
        EXPECT_EQ(drv.fontLoad.path[0], 0);
    }
}

TEST_F(HostFiles, PathLongerThanTheBufferDoesNotResolve) {
    // Repeated slashes name the same folder, so the length of the path is what changes here.
    bench.host().setFileRoot(bench.host().fileRoot() + std::string(200, '/'));
    EXPECT_NE(resolve("font.fnt"), 0);
}

TEST_F(HostFiles, OpenReadAndCloseWithShortReads) {
    ASSERT_EQ(resolve("font.fnt"), 0);
    const FarPtr variable = hw::dataAddress(&drv.fontLoad.fileVariable);
    // Opening returns nonzero on success, the reverse of resolving and reading, where 0 is
    // success.
    ASSERT_NE(HostOpenFile(variable, hw::dataAddress(drv.fontLoad.path)), 0);
    const FarPtr buffer = bench.hostBlock(8);
    const FarPtr count = hw::dataAddress(&drv.fontLoad.readCount);

    bench.host().shortReadLimit = 3;
    // Five bytes are asked for and three arrive: the result is nonzero, but readCount and the
    // buffer are still filled in. The file position moves by the three bytes, so the next read
    // starts at byte 4.
    EXPECT_NE(HostReadFile(drv.fontLoad.fileVariable, 5, buffer, count), 0);
    EXPECT_EQ(drv.fontLoad.readCount, 3);
    bench.host().shortReadLimit = 0xFFFF;
    EXPECT_EQ(HostReadFile(drv.fontLoad.fileVariable, 4, farAdd(buffer, 3), count), 0);
    // At the end of the file nothing is stored. Four bytes are asked for with one left in the
    // block, yet no fault follows, because the bytes actually read are what counts.
    EXPECT_NE(HostReadFile(drv.fontLoad.fileVariable, 4, farAdd(buffer, 7), count), 0);
    EXPECT_EQ(drv.fontLoad.readCount, 0);
    EXPECT_EQ(bench.read(buffer, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0}));

    EXPECT_THAT(bench.host().report(), ElementsAre(HasSubstr("not closed")));
    HostCloseFile(variable);
    EXPECT_THAT(bench.host().report(), IsEmpty());
    EXPECT_THAT(bench.faults(), IsEmpty());
}

// A font in a folder of the user's is read as far as the driver reads it, never whole: a
// file much larger than any font costs nothing, and what is read is what the file holds then.
TEST_F(HostFiles, AFileOnDiskIsReadAsTheDriverReadsIt) {
    const std::string folder = testing::TempDir() + "vgacell-host-files";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/big.fnt";
    { std::ofstream(path, std::ios::binary) << "abcdefgh"; }
    // Growing the file keeps its first eight letters and fills the rest with zeros, up to 64 MB.
    std::filesystem::resize_file(path, 64 << 20);
    bench.host().setFileRoot(folder);
    ASSERT_EQ(resolve("big.fnt"), 0);
    const FarPtr variable = hw::dataAddress(&drv.fontLoad.fileVariable);
    ASSERT_NE(HostOpenFile(variable, hw::dataAddress(drv.fontLoad.path)), 0);
    const FarPtr buffer = bench.hostBlock(8);
    const FarPtr count = hw::dataAddress(&drv.fontLoad.readCount);
    EXPECT_EQ(HostReadFile(drv.fontLoad.fileVariable, 4, buffer, count), 0);
    {
        // Opening for both input and output keeps the contents. The file changes after its first
        // four bytes were read, so a host that had read ahead would still deliver efgh. The inner
        // scope closes the stream, which flushes the change before the next read.
        std::fstream change(path, std::ios::binary | std::ios::in | std::ios::out);
        change.seekp(4);
        change << "WXYZ";
    }
    EXPECT_EQ(HostReadFile(drv.fontLoad.fileVariable, 4, farAdd(buffer, 4), count), 0);
    EXPECT_EQ(bench.read(buffer, 8),
              (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'W', 'X', 'Y', 'Z'}));
    HostCloseFile(variable);
    EXPECT_THAT(bench.host().report(), IsEmpty());
    EXPECT_THAT(bench.faults(), IsEmpty());
    std::filesystem::remove_all(folder);
}

TEST_F(HostFiles, ReadIntoMemoryNotLentIsAFault) {
    ASSERT_EQ(resolve("font.fnt"), 0);
    const FarPtr variable = hw::dataAddress(&drv.fontLoad.fileVariable);
    ASSERT_NE(HostOpenFile(variable, hw::dataAddress(drv.fontLoad.path)), 0);
    const FarPtr buffer = bench.hostBlock(4);
    HostReadFile(drv.fontLoad.fileVariable, 7, buffer, hw::dataAddress(&drv.fontLoad.readCount));
    // Seven bytes go to a block of four, and the three beyond its end make a single fault for the
    // whole read, one that names the service.
    ASSERT_THAT(bench.faults(), SizeIs(1));
    EXPECT_THAT(bench.faults()[0], HasSubstr("HostReadFile writes"));
    HostCloseFile(variable);
    bench.clearFaults();
}

}  // namespace
