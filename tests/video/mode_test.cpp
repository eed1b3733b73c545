// Mode selection, the 128-byte line, the blink bit and the blanked picture, bank selection,
// the palette and the clear, on the bench's adapter and BIOS.
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw.h"
#include "hw/vga_regs.h"
#include "tests/support/bench.h"
#include "video/video.h"

namespace sim {
// Kept in namespace sim so that argument-dependent lookup finds it when two vectors of port writes
// are compared. Width counts too: one word write and two byte writes to a port are different
// traces.
inline bool operator==(const PortWrite& a, const PortWrite& b) {
    return a.port == b.port && a.value == b.value && a.word == b.word;
}
// Lets gtest print a mismatched trace as ports and values in hex. The stream goes back to decimal
// afterwards, or later numbers in the same message would come out in hex.
inline std::ostream& operator<<(std::ostream& out, const PortWrite& write) {
    return out << std::hex << "{port 0x" << write.port << (write.word ? " word 0x" : " byte 0x")
               << write.value << "}" << std::dec;
}
}  // namespace sim

namespace test {
namespace {

using Trace = std::vector<sim::PortWrite>;

class VideoHardware : public ::testing::Test {
   protected:
    Bench bench;
    sim::VgaModel& vga = bench.vga();

    // gtest builds a fresh bench for each test, but drv is global and would carry the previous
    // test's state over.
    void SetUp() override {
        drv = DriverState{};
        drv.videoSegment = VIDEO_SEGMENT;
    }
    // The driver's own port writes from here on (the BIOS model's are left out).
    void startTrace() {
        vga.clearTrace();
        vga.setTrace(true);
        // Zeroed together with the trace, so the port and video write counts also cover just what
        // follows.
        vga.counters = {};
    }
    static ModeDescriptor tableMode(uint16_t lineCount, uint8_t flags) {
        ModeDescriptor mode{};
        mode.recordLength = 14;
        mode.modeFlags = flags;
        mode.lineCount = lineCount;
        return mode;
    }
};

TEST_F(VideoHardware, ModeTableByLineCountAndColourBit) {
    struct Case {
        uint16_t lineCount;
        uint8_t flags;
        int biosMode;  // -1: no mode, nothing set
    };
    // Only bit 0x04 of the flags chooses colour: 350 lines with 0xFB, every other bit set, still
    // gives 0x0F. A line count must match exactly, so 201 and 1024 are refused instead of rounded
    // to a neighbour.
    const Case cases[] = {
        {200, 0x00, 0x0E}, {200, 0x04, 0x0E}, {350, 0x04, 0x10},  {350, 0x00, 0x0F},
        {350, 0x03, 0x0F}, {350, 0xFB, 0x0F}, {480, 0x00, 0x11},  {480, 0x04, 0x12},
        {600, 0x04, 0x52}, {768, 0x00, 0x55}, {1023, 0x00, 0x57}, {1023, 0x04, 0x57},
        {1024, 0x04, -1},  {0, 0x00, -1},     {201, 0x04, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.lineCount << " lines, flags 0x" << std::hex << int(c.flags));
        // Each case starts from the same known mode, so a refused request can be checked to have
        // left 0x12 in place.
        hw::biosSetMode(0x12);
        startTrace();
        const int16_t result = VidSetMode(tableMode(c.lineCount, c.flags));
        if (c.biosMode < 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(hw::biosGetMode(), 0x12);
            EXPECT_EQ(vga.counters.portWrites, 0u);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(hw::biosGetMode(), c.biosMode);
        // The CRTC counts the line in two-byte units here: 0x40 x 2 = 128 bytes, where the BIOS
        // would leave 0x28 for 80.
        EXPECT_EQ(vga.crtc(vga::CRTC_OFFSET), 0x40);
    }
}

// The line length goes to the CRTC of the mode just set: the monochrome-addressed 0x0F
// answers only at 0x3B4. Then the flip-flop is reset and AR10 rewritten without blink.
TEST_F(VideoHardware, ModeSetWritesLineLengthAtTheActiveCrtcThenTheBlinkBit) {
    struct Case {
        uint8_t flags;
        uint16_t crtcPort;
        // For mode 0x0F the BIOS leaves 0x0B; without the blink bit 0x08 that is 0x03.
        uint8_t modeControl;  // AR10 as the BIOS leaves it in that mode, less the blink bit
    };
    const Case cases[] = {{0x04, vga::CRTC_INDEX_COLOR, 0x01}, {0x00, vga::CRTC_INDEX_MONO, 0x03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "CRTC at 0x" << std::hex << c.crtcPort);
        startTrace();
        ASSERT_EQ(VidSetMode(tableMode(350, c.flags)), 0);
        // A word write puts the index in the low byte and the data in the high byte, so 0x4013
        // loads 0x40 into CRTC register 0x13. The attribute controller takes index and data in
        // turn through one port, hence two byte writes. Its flip-flop is reset by a port read,
        // which does not show up among the writes.
        const Trace expected = {{c.crtcPort, 0x4013, true},
                                {vga::ATTR_INDEX, vga::ATTR_MODE_CONTROL, false},
                                {vga::ATTR_INDEX, c.modeControl, false}};
        EXPECT_EQ(vga.trace(), expected);
        EXPECT_EQ(vga.crtcBase(), c.crtcPort);
        EXPECT_EQ(vga.crtc(vga::CRTC_OFFSET), 0x40);
        EXPECT_EQ(vga.attribute(vga::ATTR_MODE_CONTROL), c.modeControl);
        EXPECT_EQ(vga.counters.undecodedPortWrites, 0u);
    }
}

// The attribute index written during the mode set lacks bit 0x20, which cuts the palette off from
// the display. The picture therefore stays dark until VidSetPalette turns that bit on again.
TEST_F(VideoHardware, PictureStaysBlankedUntilTheNextPaletteRegister) {
    ASSERT_EQ(VidSetMode(tableMode(768, MODE_FLAG_COLOR)), 0);
    EXPECT_FALSE(vga.displayEnabled());
    EXPECT_TRUE(vga.visibleFrame().blanked);
    PaletteRequest request{8, 0, 3, {0x3F}};  // a single value
    VidSetPalette(request);
    EXPECT_TRUE(vga.displayEnabled());
    EXPECT_EQ(vga.attribute(3), 0x3F);
}

TEST_F(VideoHardware, SavedModeIsRestoredExactly) {
    hw::biosSetMode(0x0F);
    // These table fields alone would select mode 0x12. After the save, RAW_BIOS_MODE makes
    // VidSetMode use biosMode instead, while the line count and record length stay as they were.
    ModeDescriptor saved = tableMode(480, 0x04);
    EXPECT_EQ(VidSaveMode(saved), 0);
    EXPECT_EQ(saved.biosMode, 0x0F);
    EXPECT_EQ(saved.modeFlags, RAW_BIOS_MODE);
    EXPECT_EQ(saved.lineCount, 480);
    EXPECT_EQ(saved.recordLength, 14);

    hw::biosSetMode(0x12);
    startTrace();
    EXPECT_EQ(VidSetMode(saved), 0);
    EXPECT_EQ(hw::biosGetMode(), 0x0F);
    EXPECT_TRUE(vga.trace().empty());                        // nothing programmed after the BIOS
    EXPECT_EQ(vga.crtc(vga::CRTC_OFFSET), 0x28);             // the mode's own 80-byte line
    EXPECT_EQ(vga.attribute(vga::ATTR_MODE_CONTROL), 0x0B);  // blink as the BIOS left it
}

TEST_F(VideoHardware, PaletteRequestSetsItsRegisters) {
    hw::biosSetMode(0x12);
    PaletteRequest request{PALETTE_REQUEST_BYTES, 0, 0, {}};
    // The high byte 0x77 must not reach the registers. The low bytes run from 1 to 46, all
    // different and within six bits, so a value landing in the wrong register is noticed.
    for (uint16_t i = 0; i < 16; ++i) request.values[i] = uint16_t(0x7700 | (i * 3 + 1));
    VidSetPalette(request);
    for (uint8_t i = 0; i < 16; ++i)
        EXPECT_EQ(vga.attribute(i), i * 3 + 1) << "register " << int(i);

    PaletteRequest one{8, 0xFFFF, 0x0F0A, {0x15}};  // first register: its low byte only
    VidSetPalette(one);
    EXPECT_EQ(vga.attribute(0x0A), 0x15);
    // The neighbour keeps 34 from the first request, which shows that the short request loaded one
    // register and no more.
    EXPECT_EQ(vga.attribute(0x0B), 0x0B * 3 + 1);
}

TEST_F(VideoHardware, ClearPaintsWholeWordsAndEndsInWriteModeZero) {
    ASSERT_EQ(VidSetMode(tableMode(768, MODE_FLAG_COLOR)), 0);
    // With 0x5A in all four planes a pixel is either 0 or 15, so a pixel that reads 9 afterwards
    // was painted by the clear.
    for (uint32_t offset = 0; offset < 8; ++offset) {
        for (int plane = 0; plane < 4; ++plane) vga.setPlaneByte(plane, offset, 0x5A);
    }
    // Seven bytes halve to three whole words, so bytes 0 to 5 (48 pixels) are painted and the odd
    // byte 6 keeps its 0x5A.
    VidClearScreen(7, 9);
    for (int x = 0; x < 48; ++x) EXPECT_EQ(vga.pixel(x, 0), 9) << "x " << x;
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(vga.planeByte(plane, 6), 0x5A);
    EXPECT_EQ(vga.graphics(vga::GC_MODE), vga::MODE_WRITE_0);

    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_2);
    startTrace();
    VidClearScreen(0, 4);
    EXPECT_EQ(vga.counters.videoWrites, 0u);
    EXPECT_EQ(vga.pixel(0, 0), 9);
    // A length of zero paints nothing but still runs the full register sequence. All planes, write
    // mode 2, no rotation or function and a full bit mask come first, since the fill depends on
    // them; then Set/Reset goes to 0 and write mode 0 comes last.
    const Trace expected = {{vga::SEQ_INDEX, 0x0F02, true}, {vga::GC_INDEX, 0x0205, true},
                            {vga::GC_INDEX, 0x0003, true},  {vga::GC_INDEX, 0xFF08, true},
                            {vga::GC_INDEX, 0x0000, true},  {vga::GC_INDEX, 0x0005, true}};
    EXPECT_EQ(vga.trace(), expected);
}

TEST_F(VideoHardware, SelectBankWritesBothNibbles) {
    startTrace();
    VidSelectBank(1);
    EXPECT_EQ(vga.bankRegister(), 0x11);
    VidSelectBank(0);
    EXPECT_EQ(vga.bankRegister(), 0x00);
    // The low byte 0x11 is the register index and the high byte is the bank times 0x11, so bank 1
    // gives 0x1111 and bank 0 gives 0x0011.
    const Trace expected = {{vga::EXT_INDEX, 0x1111, true}, {vga::EXT_INDEX, 0x0011, true}};
    EXPECT_EQ(vga.trace(), expected);
}

TEST_F(VideoHardware, BankRegisterProbeAnswersWhetherTheAdapterHasIt) {
    // The second pass removes the register from the same adapter, so an answer remembered from the
    // first pass would fail.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        vga.setBankRegisterPresent(present);
        EXPECT_EQ(vga::bankRegisterAnswers(), present);
    }
}

TEST_F(VideoHardware, StepsCrossBanksOnlyOnCarryOrBorrow) {
    struct Case {
        const char* what;
        bool down;
        uint16_t offset;
        uint16_t step;
        uint8_t bankBefore;
        uint16_t next;
        uint8_t bankAfter;
        bool selects;
    };
    // A bank is 65536 / 128 = 512 lines, and the 16-bit offset wraps at its end. Down a text row,
    // 0xFA00 + 0x0700 = 0x10100 leaves 0x0100 and carries into bank 1; up from 0x0040, subtracting
    // 0x80 borrows and leaves 0xFFC0 in bank 0.
    const Case cases[] = {
        {"down within bank 0", true, 0xFE00, 128, 0, 0xFE80, 0, false},
        {"down past line 511", true, 0xFF80, 128, 0, 0x0000, 1, true},
        {"down from column 127 on line 511", true, 0xFFFF, 128, 0, 0x007F, 1, true},
        {"down by a text row", true, 0xFA00, 14 * 128, 0, 0x0100, 1, true},
        {"up within bank 1", false, 0x1000, 128, 1, 0x0F80, 1, false},
        {"up below line 512", false, 0x0040, 128, 1, 0xFFC0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Selected before the trace starts, so the count below holds the step's own writes. The
        // adapter and the bank variable must agree on entry, because a step that stays within its
        // bank does not select it again.
        VidSelectBank(c.bankBefore);
        startTrace();
        uint8_t bank = c.bankBefore;
        const uint16_t next =
            c.down ? VidStepDown(c.offset, c.step, bank) : VidStepUp(c.offset, c.step, bank);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(bank, c.bankAfter);
        EXPECT_EQ(vga.bankRegister(), c.bankAfter * 0x11);
        EXPECT_EQ(vga.counters.portWrites, c.selects ? 1u : 0u);
    }
}

}  // namespace
}  // namespace test
