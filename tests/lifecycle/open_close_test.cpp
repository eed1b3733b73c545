// DrvOpen and DrvClose through the entry table, as a host calls them: the screen an open
// leaves, the services it uses in order, every failure row with what it gives back, a
// failure injected at each service call of a successful open, and open/close twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "host/host_services.h"
#include "hw/vga_regs.h"
#include "tests/support/bench.h"
#include "tests/support/shipped_configs.h"
#include "text/text.h"
#include "tools/config/config_builder.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using tools::Bytes;

const std::vector<std::string> OPEN_SERVICES = {
    "HostBindSlot",   "HostSlotAddress", "HostAllocObject", "HostSlotAddress", "HostAllocMem",
    "HostAllocMem",   "HostAllocMem",    "HostBindSlot",    "HostSlotAddress", "HostFreeObject",
    "HostOpenDevice", "HostAllocMem",    "HostResolveFile", "HostOpenFile",    "HostReadFile",
    "HostCloseFile",  "HostMapSegment",
};
const std::vector<std::string> CLOSE_SERVICES = {
    "HostFreeMem", "HostFreeObject",  "HostFreeMem",      "HostFreeMem",
    "HostFreeMem", "HostCloseDevice", "HostUnmapSegment",
};

// A bench with the test font in the host's folder.
struct OpenBench {
    test::Bench bench;
    OpenBench() { bench.host().addFile(tools::TEST_FONT_FILE, tools::testFont()); }
    int16_t open(const Bytes& resource) { return bench.open(resource); }
    uint16_t close() { return uint16_t(bench.callEntry(entry_slot::Close, {})); }
    std::vector<std::string> services(size_t from = 0) {
        std::vector<std::string> names = bench.machine().host.loggedNames();
        return {names.begin() + long(from), names.end()};
    }
    uint8_t cell(int row, int column) {
        return bench.read(farAdd(drv.cellBlock, uint16_t(row * 128 + column)), 1)[0];
    }
};

void expectBlankScreen(OpenBench& b) {
    EXPECT_EQ(drv.cursor.cursorShown, 0);
    EXPECT_EQ(drv.position.cellIndex, 0);
    EXPECT_EQ(drv.position.videoOffset, 0);
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; column += 13) ASSERT_EQ(b.cell(row, column), 0x20);
    EXPECT_EQ(b.cell(24, 79), 0x20);
    sim::VgaModel& vga = b.bench.vga();
    for (int y = 0; y < 350; y += 7)
        for (int x = 0; x < 640; x += 9) ASSERT_EQ(vga.pixel(x, y), tools::TEST_BACKGROUND[0]);
}

TEST(DrvOpen, LeavesABlankTextScreenInTheConfiguredModeColoursAndFont) {
    OpenBench b;
    ASSERT_EQ(b.open(tools::testConfiguration()), 0);
    EXPECT_THAT(b.services(), ElementsAreArray(OPEN_SERVICES));
    expectBlankScreen(b);

    sim::VgaModel& vga = b.bench.vga();
    EXPECT_EQ(vga.crtc(0x13), 0x40);  // 128-byte lines
    EXPECT_TRUE(vga.displayEnabled());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga.attribute(uint8_t(i)), tools::TEST_PALETTE[i]);
    // The colour cache: line 1021 foreground values, line 1022 background values, line
    // 1023 eight background pixels, for all 32 colour indices.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(vga.planeByte(0, 0x1FEE0 + i), tools::TEST_FOREGROUND[i]);
        EXPECT_EQ(vga.planeByte(0, 0x1FF60 + i), tools::TEST_BACKGROUND[i / 8]);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(vga.pixel(768 + 8 * i + x, 1023), tools::TEST_BACKGROUND[i / 8]);
    }
    EXPECT_EQ(drv.cursor.cursorLines, 2);
    EXPECT_EQ(drv.cursor.cursorStart, 12 * 128);
    EXPECT_EQ(drv.font.glyphs.offset, uint16_t(drv.cellBlock.offset + CELL_AREA_BYTES));
    EXPECT_EQ(b.close(), 0);
    EXPECT_THAT(b.services(OPEN_SERVICES.size()), ElementsAreArray(CLOSE_SERVICES));
    EXPECT_THAT(b.bench.host().report(), IsEmpty());
    // The mode found at open, the PC's text mode 3, is set again.
    EXPECT_EQ(b.bench.machine().bios.getMode(), 0x03);
    EXPECT_EQ(vga.graphics(::vga::GC_MISC), 0x0E);
    EXPECT_EQ(vga.crtc(::vga::CRTC_OFFSET), 0x28);
}

TEST(DrvOpen, OpensAndClosesTwiceTheSameWay) {
    OpenBench b;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const size_t before = b.bench.host().log.size();
        ASSERT_EQ(b.open(tools::testConfiguration()), 0);
        EXPECT_THAT(b.services(before), ElementsAreArray(OPEN_SERVICES));
        expectBlankScreen(b);
        EXPECT_EQ(b.close(), 0);
    }
    EXPECT_THAT(b.bench.host().report(), IsEmpty());
}

TEST(DrvOpen, HandleWithSegmentZeroTouchesNothing) {
    OpenBench b;
    const uint64_t biosCalls = b.bench.machine().bios.calls;
    const FarPtr table = b.bench.host().servicesTable();
    EXPECT_EQ(
        b.bench.callEntry(entry_slot::Open, {table.segment, table.offset, 0, 0x1234, 0, 0, 0}), 1u);
    EXPECT_EQ(b.bench.machine().bios.calls, biosCalls);
    EXPECT_THAT(b.services(), IsEmpty());
    EXPECT_EQ(drv.hostServices, table);
}

struct FailureRow {
    const char* what;
    Bytes resource;
    int16_t status;
    void (*prepare)(sim::HostModel&);
};

Bytes without(uint16_t tag) { return tools::testConfigurationBuilder().without(tag).bytes(); }

std::vector<FailureRow> failureRows() {
    return {
        {"bad version", tools::testConfigurationBuilder().version(0x0102).bytes(), -1, nullptr},
        {"no screen info", without(TAG_INFO), 5, nullptr},
        {"no device entries", without(TAG_DEVICE_ENTRIES), 5, nullptr},
        {"no main mode", without(TAG_MODE_MAIN), 5, nullptr},
        {"no font chunk", without(TAG_FONT), 5, nullptr},
        {"no device template", without(TAG_DEVICE), 5, nullptr},
        {"no patterns", without(TAG_PATTERNS), 5, nullptr},
        {"no device bytes", without(TAG_DEVICE_BYTES), 5, nullptr},
        {"no palette", without(TAG_PALETTE), 5, nullptr},
        {"no foreground colours", without(TAG_FG_COLORS), 5, nullptr},
        {"no background colours", without(TAG_BG_COLORS), 5, nullptr},
        {"device object refused", tools::testConfiguration(), 2,
         [](sim::HostModel& h) { h.failService(HOST_ALLOC_OBJECT); }},
        {"device memory refused", tools::testConfiguration(), 2,
         [](sim::HostModel& h) { h.failService(HOST_ALLOC_MEM); }},
        // With no address the driver cannot read the resource's size, so it keeps it rather
        // than give it back with a wrong one; the host that withheld the address is not owed.
        {"every bind refused", tools::testConfiguration(), 2,
         [](sim::HostModel& h) { h.failService(HOST_BIND_SLOT); }},
        {"every address refused", tools::testConfiguration(), 2,
         [](sim::HostModel& h) { h.failService(HOST_SLOT_ADDRESS); }},
        {"renderer device refused", tools::testConfiguration(), 2,
         [](sim::HostModel& h) { h.deviceHandle = -1; }},
        {"font not resolved",
         tools::testConfigurationBuilder()
             .replace(TAG_FONT, tools::chunk::font(256, 14, "NONE.FNT"))
             .bytes(),
         1, nullptr},
        {"font not opened", tools::testConfiguration(), 1,
         [](sim::HostModel& h) { h.failService(HOST_OPEN_FILE); }},
        {"font not read", tools::testConfiguration(), 1,
         [](sim::HostModel& h) { h.failService(HOST_READ_FILE); }},
        {"font too large for the cell block",
         tools::testConfigurationBuilder()
             .replace(TAG_FONT, tools::chunk::font(3600, 14, tools::TEST_FONT_FILE))
             .bytes(),
         1, nullptr},
        {"font height the painters cannot paint",
         tools::testConfigurationBuilder()
             .replace(TAG_FONT, tools::chunk::font(256, 21, tools::TEST_FONT_FILE))
             .bytes(),
         1, nullptr},
    };
}

TEST(DrvOpen, EachFailureReturnsItsCodeGivesEverythingBackAndRestoresTheMode) {
    for (const FailureRow& row : failureRows()) {
        SCOPED_TRACE(row.what);
        OpenBench b;
        if (row.prepare) row.prepare(b.bench.host());
        const uint8_t modeBefore = b.bench.machine().bios.getMode();
        EXPECT_EQ(b.open(row.resource), row.status);
        EXPECT_THAT(b.bench.host().report(), IsEmpty());
        EXPECT_EQ(b.bench.machine().bios.getMode(), modeBefore);
        EXPECT_EQ(drv.config.cfgOpen, 0);
    }
}

// Every service may fail. A failure whose result the open examines ends in that row's code,
// one it ignores in a working screen; either way the host gets everything back once. A null
// address from HostSlotAddress (for the resource, for the new device object, for the resource
// when it is given back) fails its step as a host without the object would. The first bind
// failing leaves the resource without an address; the one before the give-back finds the
// resource still bound from the open.
int16_t expectedStatusWhenFailing(const std::string& service, size_t index) {
    if (service == "HostAllocObject" || service == "HostOpenDevice") return 2;
    if (service == "HostBindSlot") return index == 0 ? 2 : 0;
    if (service == "HostSlotAddress") return 2;
    if (service == "HostAllocMem") return index == 11 ? 1 : 2;  // the cellBlock, or a device block
    if (service == "HostResolveFile" || service == "HostOpenFile" || service == "HostReadFile")
        return 1;
    return 0;  // HostFreeObject, HostCloseFile, HostMapSegment: results not examined
}

TEST(DrvOpen, FailureInjectedAtEachServiceCallEndsCleanly) {
    for (size_t index = 0; index < OPEN_SERVICES.size(); ++index) {
        const std::string& service = OPEN_SERVICES[index];
        SCOPED_TRACE("call " + std::to_string(index + 1) + " " + service);
        OpenBench b;
        b.bench.host().failCallNumber(index + 1);
        const int16_t expected = expectedStatusWhenFailing(service, index);
        ASSERT_EQ(b.open(tools::testConfiguration()), expected);
        if (expected == 0) {
            expectBlankScreen(b);
            const FarPtr text = b.bench.hostBytes({0xDB});
            b.bench.callEntry(entry_slot::SetPosition, {1, 1});
            b.bench.callEntry(entry_slot::WriteText, {1, text.segment, text.offset, 1});
            EXPECT_EQ(b.bench.vga().pixel(8, 14), tools::TEST_FOREGROUND[1]);
            EXPECT_EQ(b.close(), 0);
        }
        // The open does not examine the mapping's result, so after a failed map the close
        // unmaps what it was told was mapped: the host's doing, not the driver's.
        EXPECT_THAT(b.bench.host().report(), IsEmpty());
    }
}

// Whether the BIOS's palette call turns the picture on or restores the attribute index the
// mode set left blanked, the open ends with the picture shown.
TEST(DrvOpen, ShowsThePictureOnEveryShippedConfigurationWhateverThePaletteCallDoes) {
    for (const test::ShippedConfiguration& configuration : test::shippedConfigurations()) {
        for (const bool restores : {false, true}) {
            SCOPED_TRACE(configuration.name + (restores ? ", restoring BIOS" : ""));
            test::Bench bench;
            bench.machine().bios.restoresAttributeIndex = restores;
            test::addShippedFonts(bench.host());
            ASSERT_EQ(bench.open(configuration.resource), 0);
            EXPECT_TRUE(bench.vga().displayEnabled());
            EXPECT_FALSE(bench.vga().visibleFrame().blanked);
            EXPECT_EQ(bench.callEntry(entry_slot::Close, {}), 0u);
            EXPECT_THAT(bench.host().report(), IsEmpty());
        }
    }
}

}  // namespace
