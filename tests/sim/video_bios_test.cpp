// The video BIOS model: what each mode set leaves in the adapter and the BIOS data area, the
// memory it clears, get mode, and the palette call.
#include "tests/sim/vga_test_fixture.h"

namespace test {
namespace {

struct ModeCase {
    uint8_t mode;
    int width;
    int height;
    // Bit 0 selects colour addressing. It is clear in 0xA6 and 0xA2, the two modes whose CRTC sits
    // at 0x3B4.
    uint8_t misc;
    // Half the line length in bytes: 0x32 is 50, so a line has 100 bytes or 800 pixels.
    uint8_t offset;       // CR13
    // The low eight bits of the last scan line; CR07 adds bit 8 from its bit 1 and bit 9 from its
    // bit 6. In mode 0x52, 0x57 and 0x7C give 0x257 = 599, so 600 lines.
    uint8_t lastLine;     // CR12
    uint8_t overflow;     // CR07
    // Bits 0-4 are the cell height less one, so 0x4F means 16 lines. Bit 7 doubles the lines: mode
    // 0x0E scans 400 and shows 200.
    uint8_t maxScan;      // CR09
    uint8_t modeControl;  // AR10: blink on only in the text modes and 0x0F
    uint8_t palette6;     // AR06
    uint8_t palette8;     // AR08
    uint16_t crtcBase;
    uint8_t columns;
    // Only whole rows count: mode 0x52 has 600 / 16 = 37 full rows, stored as 36.
    uint8_t rowsMinusOne;
    uint8_t cellHeight;
};

const ModeCase MODE_CASES[] = {
    {0x03, 720, 400, 0x67, 0x28, 0x8F, 0x1F, 0x4F, 0x0C, 0x14, 0x38, 0x3D4, 80, 24, 16},
    {0x07, 720, 350, 0xA6, 0x28, 0x5D, 0x1F, 0x4D, 0x0E, 0x08, 0x10, 0x3B4, 80, 24, 14},
    {0x0E, 640, 200, 0x63, 0x28, 0x8F, 0x1F, 0xC0, 0x01, 0x06, 0x10, 0x3D4, 80, 24, 8},
    {0x0F, 640, 350, 0xA2, 0x28, 0x5D, 0x1F, 0x40, 0x0B, 0x00, 0x00, 0x3B4, 80, 24, 14},
    {0x10, 640, 350, 0xA3, 0x28, 0x5D, 0x1F, 0x40, 0x01, 0x14, 0x38, 0x3D4, 80, 24, 14},
    {0x11, 640, 480, 0xE3, 0x28, 0xDF, 0x3E, 0x40, 0x01, 0x3F, 0x3F, 0x3D4, 80, 29, 16},
    {0x12, 640, 480, 0xE3, 0x28, 0xDF, 0x3E, 0x40, 0x01, 0x14, 0x38, 0x3D4, 80, 29, 16},
    {0x52, 800, 600, 0xE3, 0x32, 0x57, 0x7C, 0x40, 0x01, 0x14, 0x38, 0x3D4, 100, 36, 16},
    {0x55, 1024, 768, 0xE3, 0x40, 0xFF, 0x7C, 0x40, 0x01, 0x14, 0x38, 0x3D4, 128, 47, 16},
    {0x57, 1024, 1023, 0xE3, 0x40, 0xFE, 0x7E, 0x40, 0x01, 0x14, 0x38, 0x3D4, 128, 62, 16},
};

TEST_F(VgaTest, EachModeSetLeavesItsGeometryPaletteAndDataArea) {
    for (const ModeCase& row : MODE_CASES) {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << int(row.mode));
        bios.setMode(row.mode);
        EXPECT_EQ(vga.pictureWidth(), row.width);
        EXPECT_EQ(vga.pictureHeight(), row.height);
        // The frame is compared as well as the getters, so the scan-out has to work out the same
        // size from the registers.
        const sim::Frame frame = vga.visibleFrame();
        EXPECT_EQ(frame.width, row.width);
        EXPECT_EQ(frame.height, row.height);
        EXPECT_EQ(vga.miscOutput(), row.misc);
        EXPECT_EQ(vga.crtc(vga::CRTC_OFFSET), row.offset);
        EXPECT_EQ(vga.crtc(0x12), row.lastLine);
        EXPECT_EQ(vga.crtc(0x07), row.overflow);
        EXPECT_EQ(vga.crtc(0x09), row.maxScan);
        EXPECT_EQ(vga.attribute(vga::ATTR_MODE_CONTROL), row.modeControl);
        EXPECT_EQ(vga.attribute(6), row.palette6);
        EXPECT_EQ(vga.attribute(8), row.palette8);
        EXPECT_EQ(vga.crtcBase(), row.crtcBase);
        EXPECT_EQ(ram[0x449], row.mode);
        EXPECT_EQ(ram[0x44A], row.columns);
        EXPECT_EQ(ram[0x462], 0);
        // The data area holds the CRTC address as a little-endian word, low byte at 0x463.
        EXPECT_EQ(ram[0x463] | ram[0x464] << 8, row.crtcBase);
        EXPECT_EQ(ram[0x484], row.rowsMinusOne);
        EXPECT_EQ(ram[0x485], row.cellHeight);
        EXPECT_EQ(bios.getMode(), row.mode);
        EXPECT_EQ(bios.getColumns(), row.columns);
    }
}

TEST_F(VgaTest, ModeSetLeavesThePlanarDefaults) {
    // Disturbs the bank and the read and write modes first, so the mode set has to put them back
    // instead of finding them right already.
    bank(0x11);
    graphics(vga::GC_MODE, 0x0B);
    bios.setMode(0x55);
    // Starts at SR01, hence the index - 1 below.
    const uint8_t sequencerValues[] = {0x01, 0x0F, 0x00, 0x06};
    for (uint8_t index = 1; index <= 4; ++index)
        EXPECT_EQ(vga.sequencer(index), sequencerValues[index - 1]) << "SR" << int(index);
    const uint8_t graphicsValues[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
    for (uint8_t index = 0; index <= 8; ++index)
        EXPECT_EQ(vga.graphics(index), graphicsValues[index]) << "GR" << int(index);
    EXPECT_EQ(vga.crtc(0x17), 0xE3);
    EXPECT_EQ(vga.crtc(0x0C), 0x00);
    EXPECT_EQ(vga.crtc(0x0D), 0x00);
    EXPECT_EQ(vga.crtc(0x18), 0xFF);
    EXPECT_EQ(vga.attribute(0x11), 0x00);
    EXPECT_EQ(vga.attribute(0x12), 0x0F);
    EXPECT_EQ(vga.attribute(0x13), 0x00);
    EXPECT_EQ(vga.attribute(0x14), 0x00);
    EXPECT_EQ(vga.bankRegister(), 0x00);
    EXPECT_EQ(vga.pelMask(), 0xFF);
    EXPECT_TRUE(vga.displayEnabled());
    // The caller can write an attribute index straight after a mode set.
    EXPECT_FALSE(vga.attributeFlipFlopData());
}

TEST_F(VgaTest, StandardModesClearOneBankAndExtendedModesBoth) {
    struct Case {
        uint8_t al;
        bool bank0Cleared;
        bool bank1Cleared;
    };
    const Case cases[] = {
        {0x12, true, false}, {0x92, false, false}, {0x55, true, true}, {0xD5, false, false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << "AL 0x" << std::hex << int(row.al));
        // The same window address in bank 0 and bank 1, refilled before each case because the
        // previous one may have cleared it.
        putPlanes(0x1234, {1, 2, 3, 4});
        putPlanes(0x11234, {5, 6, 7, 8});
        bios.setMode(row.al);
        EXPECT_EQ(planesAt(0x1234) == PlaneBytes{}, row.bank0Cleared);
        EXPECT_EQ(planesAt(0x11234) == PlaneBytes{}, row.bank1Cleared);
        // Bit 7 of AL asks for memory to be kept: 0x92 is mode 0x12 and 0xD5 is mode 0x55 with
        // that bit. The BIOS records it at 0x487, and get mode returns it too.
        EXPECT_EQ(ram[0x487] & 0x80, row.al & 0x80);
        EXPECT_EQ(bios.getMode(), row.al);
    }
}

// A PC's BIOS starts in colour text mode 3. The text modes map their text memory (B800 for
// mode 3, B000 for mode 7, odd/even over planes 0 and 1) and fill its 32 KB with blank cells,
// a space in attribute 7; AL bit 7 keeps it.
TEST_F(VgaTest, TextModesMapTheirMemoryAndClearItToBlankCells) {
    // Needs a model and BIOS of its own, since the fixture has already left the power-on state by
    // setting mode 0x12.
    std::vector<uint8_t> freshRam(0x100000, 0);
    sim::VgaModel freshVga;
    const sim::VideoBios powerOn{freshVga, freshRam.data()};
    EXPECT_EQ(powerOn.getMode(), 0x03);
    // The power-on mode set isn't counted as a call.
    EXPECT_EQ(powerOn.calls, 0u);
    EXPECT_EQ(freshVga.graphics(vga::GC_MISC), 0x0E);
    // Characters sit at even offsets in plane 0 and attributes at odd offsets in plane 1.
    EXPECT_EQ(freshVga.planeByte(0, 0), 0x20);
    EXPECT_EQ(freshVga.planeByte(1, 1), 0x07);

    struct Case {
        uint8_t al;
        // Bits 2-3 choose the map: 0x0E has 11, the window at B8000, and 0x0A has 10, the window
        // at B0000.
        uint8_t memoryMap;  // GR06
        bool cleared;
    };
    const Case cases[] = {{0x03, 0x0E, true}, {0x07, 0x0A, true}, {0x83, 0x0E, false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << "AL 0x" << std::hex << int(row.al));
        bios.setMode(0x12);
        // 32 KB end at 0x7FFF, so the first two offsets hold the last text cell and 0x8000 is the
        // first byte beyond. It must keep its values in every case.
        putPlanes(0x7FFE, {1, 2, 3, 4});
        putPlanes(0x7FFF, {1, 2, 3, 4});
        putPlanes(0x8000, {5, 6, 7, 8});
        bios.setMode(row.al);
        EXPECT_EQ(vga.graphics(vga::GC_MISC), row.memoryMap);
        EXPECT_EQ(vga.graphics(vga::GC_MODE), 0x10);
        EXPECT_EQ(vga.sequencer(vga::SEQ_MAP_MASK), 0x03);
        EXPECT_EQ(vga.sequencer(4), 0x02);
        // Text cells are nine dots wide here, 720 pixels for 80 columns, and 8 is the unshifted
        // panning value for them.
        EXPECT_EQ(vga.attribute(0x13), 0x08);
        EXPECT_EQ(vga.planeByte(0, 0x7FFE), row.cleared ? 0x20 : 1);
        EXPECT_EQ(vga.planeByte(1, 0x7FFF), row.cleared ? 0x07 : 2);
        EXPECT_EQ(planesAt(0x8000), (PlaneBytes{5, 6, 7, 8}));
        EXPECT_EQ(bios.getMode(), row.al);
    }
}

TEST_F(VgaTest, UnknownModeChangesNothing) {
    putPlanes(0, {1, 2, 3, 4});
    // The model has no mode 0x13. The call returns without clearing memory, recording the mode or
    // changing the picture size.
    bios.setMode(0x13);
    EXPECT_EQ(planesAt(0), (PlaneBytes{1, 2, 3, 4}));
    EXPECT_EQ(bios.getMode(), 0x12);
    EXPECT_EQ(vga.pictureWidth(), 640);
}

TEST_F(VgaTest, MonochromeModeLoadsGreys) {
    bios.setMode(0x0F);
    const sim::Frame frame = vga.visibleFrame();
    // AR01 = 0x08: one grey bit; AR04 = 0x18: both.
    EXPECT_EQ(frame.rgb[1][0], 0xAA);
    EXPECT_EQ(frame.rgb[4][1], 0xFF);
    EXPECT_EQ(frame.rgb[2][2], 0x00);
}

TEST_F(VgaTest, DacLoadSkippedWhenTheDataAreaSaysSo) {
    // Marks entry 0x3F with a value the default table doesn't have there, so a reload shows as
    // 0x3F and a skipped one as 0x01.
    vga.portWrite(vga::DAC_WRITE_INDEX, 0x3F);
    for (int i = 0; i < 3; ++i) vga.portWrite(vga::DAC_DATA, 0x01);
    // Bit 3 at 0x489 tells the mode set to leave the DAC as it is.
    ram[0x489] = 0x08;
    bios.setMode(0x12);
    EXPECT_EQ(vga.dacEntry(0x3F, 0), 0x01);
    ram[0x489] = 0x00;
    bios.setMode(0x12);
    EXPECT_EQ(vga.dacEntry(0x3F, 0), 0x3F);
}

TEST_F(VgaTest, PaletteCallTurnsThePictureOnAndLeavesDataState) {
    // The caller left the picture blanked; the call turns it on again.
    vga.portRead(vga::INPUT_STATUS_COLOR);
    // Index 0 without PAS blanks the picture and leaves the flip-flop in data state.
    vga.portWrite(vga::ATTR_INDEX, 0x00);
    bios.setPaletteRegister(0x05, 0x2A);
    EXPECT_EQ(vga.attribute(5), 0x2A);
    EXPECT_TRUE(vga.displayEnabled());
    // After the call the flip-flop expects data, so a caller has to read the status port before
    // its own next index write.
    EXPECT_TRUE(vga.attributeFlipFlopData());
    // Starts from the data state the first call left, so it only works because the call resets the
    // flip-flop itself.
    bios.setPaletteRegister(vga::ATTR_MODE_CONTROL, 0x01);
    EXPECT_EQ(vga.attribute(vga::ATTR_MODE_CONTROL), 0x01);
    EXPECT_EQ(vga.counters.refusedPaletteWrites, 0u);
}

TEST_F(VgaTest, PaletteCallOfARestoringBiosKeepsTheIndexItFound) {
    // A BIOS of this kind puts back the attribute index, PAS included, so a picture that was blank
    // before the call stays blank, unlike in the test above.
    bios.restoresAttributeIndex = true;
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        vga.portRead(vga::INPUT_STATUS_COLOR);
        vga.portWrite(vga::ATTR_INDEX,
                      uint8_t(vga::ATTR_MODE_CONTROL | (shown ? vga::ATTR_PALETTE_SOURCE : 0)));
        bios.setPaletteRegister(0x05, 0x2A);
        EXPECT_EQ(vga.attribute(5), 0x2A);
        EXPECT_EQ(vga.displayEnabled(), shown);
        EXPECT_EQ(vga.visibleFrame().blanked, !shown);
    }
}

TEST_F(VgaTest, PaletteCallUsesTheMonochromeStatusPortInModeF) {
    bios.setMode(0x0F);
    // In mode 0x0F only the status port at 0x3BA resets the flip-flop. If the call read 0x3DA, its
    // index would be taken as data for AR11 and AR01 would keep its old value.
    vga.portWrite(vga::ATTR_INDEX, 0x31);  // leave the flip-flop in data state
    bios.setPaletteRegister(0x01, 0x18);
    EXPECT_EQ(vga.attribute(1), 0x18);
}

TEST_F(VgaTest, BiosTrafficStaysOutOfTheDriversCountersAndTrace) {
    vga.counters = {};
    vga.setTrace(true);
    bios.setMode(0x12);
    bios.setPaletteRegister(1, 2);
    EXPECT_EQ(vga.counters.portWrites, 0u);
    EXPECT_EQ(vga.counters.videoWrites, 0u);
    EXPECT_TRUE(vga.trace().empty());
    // Tracing is still on after the calls; their port writes were just not recorded.
    EXPECT_TRUE(vga.tracing());
    EXPECT_EQ(bios.calls, 3u);  // with the fixture's own mode set
}

}  // namespace
}  // namespace test
