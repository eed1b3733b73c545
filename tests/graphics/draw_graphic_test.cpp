// DrvDrawGraphic and the relays through the entry table, with the bench's renderer drawing
// display lists through the device's primitive pointers.
#include <gtest/gtest.h>

#include "config/config.h"
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "host/host_services.h"
#include "hw/hw.h"
#include "hw/vga_regs.h"
#include "sim/renderer.h"
#include "tests/support/bench.h"
#include "tools/config/config_builder.h"
#include "video/video.h"

namespace test {
namespace {

// Larger than the 12-byte record, so the object has bytes on both sides of it that a test can
// check for stray writes.
constexpr uint16_t GRAPHIC_OBJECT_BYTES = 0x30;

// A driver with its device built and opened, on a 768-line screen, and the bench's renderer.
struct RenderingBench {
    // Members are built in declaration order, and the renderer takes the bench's memory and gates,
    // so the bench has to come first.
    Bench bench;
    sim::Renderer renderer{bench.machine().memory, bench.machine().gates};

    RenderingBench() {
        // The constructor takes over the global drv for this bench. When two rigs exist, only the
        // one built last can be drawn with.
        drv.hostServices = bench.host().servicesTable();
        const uint32_t resource = bench.host().createObject(
            sim::HOST_KIND_RESOURCE, tools::testConfiguration(), sim::Handover::HOST_KEEPS);
        EXPECT_EQ(CfgOpenResource(resource), 0);
        EXPECT_EQ(CfgQuery(QUERY_DEVICE, hw::dataAddress(&drv.deviceObject)), 0);
        // Needs the object the query has just stored. The handle is what the driver later passes
        // to HostBeginGraphic and the relays.
        drv.deviceHandle = HostOpenDevice(drv.deviceObject, 0);
        drv.videoSegment = VIDEO_SEGMENT;
        hw::biosSetMode(0x55);
        // A word write to the CRTC puts the index in the low byte and the data in the high byte.
        // An offset of 0x40 means 128 bytes a row, which is 1024 pixels at eight to a byte. It
        // follows the mode set, which programs the CRTC itself.
        hw::outw(bench.vga().crtcBase(), uint16_t(vga::CRTC_OFFSET | 0x40 << 8));
        renderer.install(bench.host());
        // Last, so that the logs the tests compare hold none of the setup's calls.
        bench.host().log.clear();
    }

    // A graphic object whose record holds bytes 0-7 and graphicData.
    uint32_t graphic(FarPtr graphicData) {
        std::vector<uint8_t> bytes(GRAPHIC_OBJECT_BYTES);
        // Each byte is 0x40 plus its position, so a byte that was moved or overwritten can be told
        // from its neighbours.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(0x40 + i);
        // Bytes 8 to 11 of the record are the far pointer to the display list, offset word first.
        tools::setWord(bytes, GRAPHIC_PARAMS_OFFSET + 8, graphicData.offset);
        tools::setWord(bytes, GRAPHIC_PARAMS_OFFSET + 10, graphicData.segment);
        return bench.host().createGraphic(bytes);
    }
    uint32_t graphic(const std::string& displayList) {
        std::vector<uint8_t> list;
        std::string error;
        EXPECT_TRUE(sim::parseDisplayList(displayList, list, error)) << error;
        // The list is placed in host memory first, because the record holds only a pointer to it.
        return graphic(bench.hostBytes(list));
    }
    uint16_t draw(uint32_t graphicObject) {
        // The entry takes the handle as two words. Only the low word of what it returns is the
        // drawing result.
        return uint16_t(bench.callEntry(entry_slot::DrawGraphic, doubleWords(graphicObject)));
    }
};

TEST(DrawGraphic, NullGraphicDataDrawsNothingAndCallsNoRenderer) {
    RenderingBench rig;
    const uint32_t object = rig.graphic(NULL_FAR_PTR);
    const std::vector<uint8_t> before = rig.bench.host().objectBytes(object);
    // The setup itself writes ports, so the counters restart just before the draw.
    rig.bench.vga().counters = sim::VgaCounters{};
    EXPECT_EQ(rig.draw(object), 0);
    EXPECT_EQ(rig.bench.vga().counters.portWrites, 0u);
    // These two calls only reach the object's record; the null pointer is found before any
    // register or renderer call.
    EXPECT_EQ(rig.bench.host().loggedNames(),
              (std::vector<std::string>{"HostBindSlot", "HostSlotAddress"}));
    EXPECT_EQ(rig.bench.host().objectBytes(object), before);
    EXPECT_EQ(rig.renderer.renders, 0u);
}

TEST(DrawGraphic, OffsetOneInSegmentZeroIsNotNull) {
    RenderingBench rig;
    // The null test has to look at both words of the pointer. The result is ignored, since what
    // lies at 0000:0001 is no list of this test's making; only the fact that the renderer ran
    // counts.
    rig.draw(rig.graphic(FarPtr{1, 0}));
    EXPECT_EQ(rig.renderer.renders, 1u);
}

TEST(DrawGraphic, PresetsTheSevenRegistersThenRendersThroughTheDriversCopy) {
    RenderingBench rig;
    const uint32_t object = rig.graphic("nop");
    // Copied before the draw, because the driver writes the record back into the object
    // afterwards.
    const std::vector<uint8_t> record = [&] {
        const std::vector<uint8_t> bytes = rig.bench.host().objectBytes(object);
        return std::vector<uint8_t>(bytes.begin() + GRAPHIC_PARAMS_OFFSET,
                                    bytes.begin() + GRAPHIC_PARAMS_OFFSET + 12);
    }();
    rig.bench.vga().setTrace(true);
    rig.bench.vga().clearTrace();
    EXPECT_EQ(rig.draw(object), 0);

    // Low byte index, high byte data: 0x0F02 opens all four planes in the map mask, and 0xFF08
    // lets every bit through the bit mask. Graphics mode, index 5, is written twice, first 0 and
    // then 2, so the order matters: the sequence must end in write mode 2.
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {vga::SEQ_INDEX, 0x0F02}, {vga::GC_INDEX, 0x0003}, {vga::GC_INDEX, 0x0004},
        {vga::GC_INDEX, 0x0005},  {vga::GC_INDEX, 0xFF08}, {vga::GC_INDEX, 0x0001},
        {vga::GC_INDEX, 0x0205},
    };
    const std::vector<sim::PortWrite>& trace = rig.bench.vga().trace();
    ASSERT_EQ(trace.size(), expected.size());  // GfxNop writes nothing itself
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(trace[i].port, expected[i].first) << "write " << i;
        EXPECT_EQ(trace[i].value, expected[i].second) << "write " << i;
        EXPECT_TRUE(trace[i].word) << "write " << i;
    }
    // The second bind and address pair is the write-back. The address from before the render
    // cannot be used again, as objects may have moved.
    EXPECT_EQ(rig.bench.host().loggedNames(),
              (std::vector<std::string>{"HostBindSlot", "HostSlotAddress", "HostBeginGraphic",
                                        "HostRenderGraphic", "HostBindSlot", "HostSlotAddress"}));
    EXPECT_EQ(rig.bench.host().log[2].words,
              (std::vector<uint16_t>{uint16_t(drv.deviceHandle), 0}));
    // The renderer got the driver's copy, not the object, holding the object's record.
    EXPECT_EQ(rig.renderer.lastParams, hw::dataAddress(drv.graphicParams));
    EXPECT_EQ(rig.renderer.lastRecord, record);
    EXPECT_EQ(rig.bench.host().slotHandle(RESOURCE_SLOT), object);
}

TEST(DrawGraphic, WritesTheRecordBackBeforeReturningTheRenderersResult) {
    RenderingBench rig;
    const uint32_t object = rig.graphic("nop");
    std::array<uint8_t, 12> rewrite{};
    for (size_t i = 0; i < rewrite.size(); ++i) rewrite[i] = uint8_t(0xC0 + i);
    // Stands for a renderer that changes its parameters: these bytes replace the record in the
    // driver's copy, and the driver has to carry them back to the object.
    rig.renderer.recordRewrite = rewrite;
    rig.renderer.result = 7;
    // Objects move at every renderer service: a write through the first address would land
    // in memory the object left, which the bench reports as a fault.
    EXPECT_EQ(rig.draw(object), 7);
    const std::vector<uint8_t> bytes = rig.bench.host().objectBytes(object);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(bytes[GRAPHIC_PARAMS_OFFSET + i], rewrite[i]) << "record byte " << i;
    // Pins the record's place with a plain number: 0xC3 is byte 3 of the rewrite, so the record
    // starts at 0x15. The next two checks show that the bytes at 0x14 and 0x21, on either side of
    // it, keep their fill.
    EXPECT_EQ(bytes[0x18], 0xC3);
    EXPECT_EQ(bytes[GRAPHIC_PARAMS_OFFSET - 1], 0x40 + GRAPHIC_PARAMS_OFFSET - 1);
    EXPECT_EQ(bytes[GRAPHIC_PARAMS_OFFSET + 12], 0x40 + GRAPHIC_PARAMS_OFFSET + 12);
}

// Every primitive through the device's far pointers paints what the direct call paints.
TEST(DrawGraphic, DisplayListDrawsWhatThePrimitivesDraw) {
    const std::string list =
        "rect 3 5 300 520 4; span 5 600 700 9; line 1000 10 20 700 14; vline 1023 500 30 2;"
        "pattern 1 40 100 333 77 11 2 5; pattern 0 500 505 40 40 13; nop";
    RenderingBench rendered;
    // Has to run before the second rig is built, because that rig's constructor points drv at its
    // own host and device. Afterwards the first rig is only read for its pixels.
    EXPECT_EQ(rendered.draw(rendered.graphic(list)), 0) << rendered.renderer.lastError;
    EXPECT_EQ(rendered.renderer.lastItems.size(), 7u);

    RenderingBench direct;
    // DrvDrawGraphic does this before it renders, so the direct calls need the same register
    // state.
    GfxPresetRegisters();
    const FarPtr device = direct.bench.host().objectAddress(drv.deviceObject);
    const FarPtr pattern1 = farAdd(device, DEVICE_PATTERN_RECORDS + PATTERN_RECORD_BYTES);
    // Start row 2 and start column 5 as little-endian words, matching the last two numbers of the
    // list's first pattern item. The other pattern item names no start, so its record keeps the
    // zeros from the build.
    direct.bench.write(farAdd(pattern1, PATTERN_START_ROW), {2, 0, 5, 0});
    GfxFillRect(3, 5, 300, 520, 4);
    GfxFillSpan(5, 600, 700, 9);
    GfxDrawLine(1000, 10, 20, 700, 14);
    GfxDrawVLine(1023, 500, 30, 2);
    GfxPatternFill(40, 100, 333, 77, pattern1, 11);
    GfxPatternFill(500, 505, 40, 40, farAdd(device, DEVICE_PATTERN_RECORDS), 13);

    // Stops after five reports, so that a wholly wrong picture does not print a million lines. The
    // rows run to 1024, past the 768 on the screen, which also catches paint below it.
    int differences = 0;
    for (int y = 0; y < 1024 && differences < 5; ++y)
        for (int x = 0; x < 1024 && differences < 5; ++x)
            if (rendered.bench.vga().pixel(x, y) != direct.bench.vga().pixel(x, y)) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
                ++differences;
            }
    // Two known pixels rule out a pair of equally blank screens: the rectangle's first corner, and
    // the vertical line's last pixel at 500 + 30 - 1 = 529.
    EXPECT_EQ(rendered.bench.vga().pixel(3, 5), 4);
    EXPECT_EQ(rendered.bench.vga().pixel(1023, 529), 2);
}

TEST(DrawGraphic, RendererRefusesAListItCannotRead) {
    RenderingBench rig;
    // A count of 3 and then opcode 9, which is past the last opcode, 6.
    EXPECT_EQ(rig.draw(rig.graphic(rig.bench.hostBytes({3, 0, 9, 0, 0}))), sim::RENDER_BAD_LIST);
    EXPECT_NE(rig.renderer.lastError.find("expected an opcode"), std::string::npos);
    // Checked before anything is drawn: the rectangle ahead of the bad item stays off.
    rig.bench.vga().counters = sim::VgaCounters{};
    // The rectangle is valid and stands first, so zero video writes show that the whole list is
    // checked before drawing. Index 12 is one past the last pattern record.
    EXPECT_EQ(rig.draw(rig.graphic("rect 0 0 8 8 1; pattern 12 0 0 8 8 1")), sim::RENDER_BAD_LIST);
    EXPECT_NE(rig.renderer.lastError.find("expected a pattern index 0 to 11, found 12"),
              std::string::npos)
        << rig.renderer.lastError;
    EXPECT_EQ(rig.bench.vga().counters.videoWrites, 0u);
}

// ---- Relays ------------------------------------------------------------------------------

TEST(Relays, PassTheirWordsBetweenDeviceHandleAndRelayContext) {
    RenderingBench rig;
    sim::HostModel& host = rig.bench.host();
    // Offset and segment differ, so a swap of the two words would show in the log.
    const FarPtr context{0x1234, 0x5678};
    EXPECT_EQ(rig.bench.callEntry(entry_slot::SetRelayContext, farWords(context)), 0u);
    host.gfx64Result = 0x11112222;
    host.gfx68Result = 0x33334444;
    host.gfx6CResult = 0xFFFF0001;
    rig.bench.vga().counters = sim::VgaCounters{};
    host.log.clear();

    // Each relay gets its own result value, which shows both that the right service was called and
    // that the full double word comes back.
    EXPECT_EQ(rig.bench.callEntry(entry_slot::Relay64, {1, 2}), 0x11112222u);
    EXPECT_EQ(rig.bench.callEntry(entry_slot::Relay68, {1, 2, 3}), 0x33334444u);
    EXPECT_EQ(rig.bench.callEntry(entry_slot::Relay6C, {6, 5, 4, 3, 2, 1}), 0xFFFF0001u);
    const uint16_t device = uint16_t(drv.deviceHandle);
    ASSERT_EQ(host.log.size(), 3u);
    EXPECT_EQ(host.log[0].name, "HostGfx64");
    // Relay64 passes the device handle and its own words only. The other two also add the relay
    // context at the end, segment word before offset word.
    EXPECT_EQ(host.log[0].words, (std::vector<uint16_t>{device, 1, 2}));
    EXPECT_EQ(host.log[1].name, "HostGfx68");
    EXPECT_EQ(host.log[1].words, (std::vector<uint16_t>{device, 1, 2, 3, 0x5678, 0x1234}));
    EXPECT_EQ(host.log[2].name, "HostGfx6C");
    EXPECT_EQ(host.log[2].words, (std::vector<uint16_t>{device, 6, 5, 4, 3, 2, 1, 0x5678, 0x1234}));
    EXPECT_EQ(rig.bench.vga().counters.portWrites, 0u);
}

TEST(Relays, ANullRelayContextIsPassedOnAsIs) {
    RenderingBench rig;
    rig.bench.callEntry(entry_slot::SetRelayContext, {0, 0});
    rig.bench.host().log.clear();
    rig.bench.callEntry(entry_slot::Relay68, {7, 8, 9});
    // The null context still takes up its two words, so the host service finds the same number of
    // words as with a real one.
    EXPECT_EQ(rig.bench.host().log.at(0).words,
              (std::vector<uint16_t>{uint16_t(drv.deviceHandle), 7, 8, 9, 0, 0}));
}

}  // namespace
}  // namespace test
