// Port decode: 16-bit OUTs, the attribute flip-flop and palette lock, colour and monochrome
// addressing, CRTC protection, the DAC and Input Status 1.
#include "tests/sim/vga_test_fixture.h"

namespace test {
namespace {

// The low byte of the word is the index and the high byte the data: 0x0502 stores 5 in SR02, and
// 0x1011 stores 0x10 in extension register 0x11. Each OUT counts and is traced once, not as two
// byte writes.
TEST_F(VgaTest, WordOutWritesIndexThenDataAndCountsOnce) {
    vga.counters = {};
    vga.setTrace(true);
    vga.portWriteWord(vga::SEQ_INDEX, 0x0502);
    vga.portWriteWord(vga::EXT_INDEX, 0x1011);
    vga.portWriteWord(vga::GC_INDEX, 0x0308);
    EXPECT_EQ(vga.sequencer(vga::SEQ_MAP_MASK), 0x05);
    EXPECT_EQ(vga.bankRegister(), 0x10);
    EXPECT_EQ(vga.graphics(vga::GC_BIT_MASK), 0x03);
    EXPECT_EQ(vga.counters.portWrites, 3u);
    ASSERT_EQ(vga.trace().size(), 3u);
    EXPECT_EQ(vga.trace()[1].port, vga::EXT_INDEX);
    EXPECT_EQ(vga.trace()[1].value, 0x1011);
    EXPECT_TRUE(vga.trace()[1].word);
    vga.clearTrace();
    EXPECT_TRUE(vga.trace().empty());
}

// The high byte of a word OUT to 0x3C0 lands on 0x3C1, which takes no writes here.
TEST_F(VgaTest, WordOutToTheAttributeControllerWritesOnlyTheIndex) {
    vga.counters = {};
    vga.portWriteWord(vga::ATTR_INDEX, 0x3F31);  // index 0x11 with PAS, "value" 0x3F
    // Only the low byte reached 0x3C0, so the flip-flop has moved one step and still waits for the
    // data.
    EXPECT_TRUE(vga.attributeFlipFlopData());
    EXPECT_EQ(vga.attribute(0x11), 0x00);
    EXPECT_EQ(vga.counters.undecodedPortWrites, 1u);
}

TEST_F(VgaTest, FlipFlopAlternatesAndOnlyTheActiveStatusPortResetsIt) {
    EXPECT_FALSE(vga.attributeFlipFlopData());
    vga.portWrite(vga::ATTR_INDEX, 0x31);
    EXPECT_TRUE(vga.attributeFlipFlopData());
    // Neither reading the index nor reading the data moves the flip-flop, unlike a read of the
    // active status port.
    vga.portRead(vga::ATTR_INDEX);
    vga.portRead(vga::ATTR_DATA_READ);
    vga.portRead(vga::INPUT_STATUS_MONO);  // inactive in a colour mode
    EXPECT_TRUE(vga.attributeFlipFlopData());
    vga.portWrite(vga::ATTR_INDEX, 0x07);
    EXPECT_FALSE(vga.attributeFlipFlopData());
    // The data went to AR11, the index written before the three reads, so they lost nothing of the
    // half-finished pair.
    EXPECT_EQ(vga.attribute(0x11), 0x07);
    vga.portWrite(vga::ATTR_INDEX, 0x31);
    vga.portRead(vga::INPUT_STATUS_COLOR);
    EXPECT_FALSE(vga.attributeFlipFlopData());
}

TEST_F(VgaTest, MonochromeAddressingMovesCrtcAndStatus) {
    bios.setMode(0x0F);
    EXPECT_EQ(vga.crtcBase(), vga::CRTC_INDEX_MONO);
    // Leaves the flip-flop in data state, so that the two status reads below can be told apart by
    // their effect on it.
    vga.portWrite(vga::ATTR_INDEX, 0x31);
    EXPECT_EQ(vga.portRead(vga::INPUT_STATUS_COLOR), 0xFF);
    EXPECT_TRUE(vga.attributeFlipFlopData()) << "0x3DA is not decoded in mode 0x0F";
    vga.portRead(vga::INPUT_STATUS_MONO);
    EXPECT_FALSE(vga.attributeFlipFlopData());
    // The inactive CRTC block drops writes and reads 0xFF.
    vga.portWriteWord(vga::CRTC_INDEX_COLOR, 0x4013);
    EXPECT_EQ(vga.crtc(vga::CRTC_OFFSET), 0x28);
    EXPECT_EQ(vga.portRead(vga::CRTC_INDEX_COLOR + 1), 0xFF);
    vga.portWriteWord(vga::CRTC_INDEX_MONO, 0x4013);
    EXPECT_EQ(vga.crtc(vga::CRTC_OFFSET), 0x40);
    // The index 0x13 stays selected after the word OUT, so the data port reads that register.
    EXPECT_EQ(vga.portRead(vga::CRTC_INDEX_MONO + 1), 0x40);
}

TEST_F(VgaTest, PaletteLockedWhileThePictureIsOn) {
    vga.counters = {};
    vga.portRead(vga::INPUT_STATUS_COLOR);
    // 0x21 is index 1 with bit 5, PAS. While that bit is set, palette registers can't be loaded;
    // this write is dropped and counted as refused.
    vga.portWrite(vga::ATTR_INDEX, 0x21);  // AR01, PAS set
    vga.portWrite(vga::ATTR_INDEX, 0x3F);
    EXPECT_EQ(vga.attribute(1), 0x01);
    EXPECT_EQ(vga.counters.refusedPaletteWrites, 1u);
    vga.portWrite(vga::ATTR_INDEX, 0x31);  // AR11 stays writable
    vga.portWrite(vga::ATTR_INDEX, 0x05);
    EXPECT_EQ(vga.attribute(0x11), 0x05);
    EXPECT_EQ(vga.portRead(vga::ATTR_INDEX), 0x31) << "index read gives index and PAS";
    // To load the palette a caller has to accept a blank picture: the write that selects the
    // register also clears PAS, and the picture returns only when an index is written with PAS
    // set.
    vga.portWrite(vga::ATTR_INDEX, 0x01);  // PAS clear: loadable, picture blanked
    vga.portWrite(vga::ATTR_INDEX, 0x3F);
    EXPECT_EQ(vga.attribute(1), 0x3F);
    EXPECT_FALSE(vga.displayEnabled());
    EXPECT_EQ(vga.counters.refusedPaletteWrites, 1u);
}

TEST_F(VgaTest, CrtcProtectionKeepsTimingButNotLineCompareBit) {
    // Bit 7 of CR11 locks CR00 to CR07.
    crtc(0x11, 0x8C);
    crtc(0x01, 0x00);
    EXPECT_EQ(vga.crtc(0x01), 0x4F);
    crtc(0x07, 0x00);
    // The mode's value is 0x3E. Writing 0 clears bit 4 alone, the ninth line compare bit, and
    // leaves 0x2E, so a split screen can be set up under protection.
    EXPECT_EQ(vga.crtc(0x07), 0x2E) << "only bit 4 follows the write";
    crtc(vga::CRTC_OFFSET, 0x40);
    EXPECT_EQ(vga.crtc(vga::CRTC_OFFSET), 0x40);
}

TEST_F(VgaTest, DacTakesThreeComponentsPerEntryAndReadsThemBack) {
    vga.portWrite(vga::DAC_WRITE_INDEX, 0x20);
    // Six components fill entries 0x20 and 0x21, and the index moves on after each third one,
    // ending at 0x22. The DAC keeps six bits: 0xFF is stored as 0x3F and 0x40 as 0.
    for (uint8_t value : {0x01, 0x02, 0x03, 0x3F, 0xFF, 0x40}) vga.portWrite(vga::DAC_DATA, value);
    EXPECT_EQ(vga.portRead(vga::DAC_WRITE_INDEX), 0x22);
    EXPECT_EQ(vga.dacEntry(0x21, 1), 0x3F) << "six bits kept";
    vga.portWrite(vga::DAC_READ_INDEX, 0x20);
    EXPECT_EQ(vga.portRead(vga::DAC_READ_INDEX), 0x03) << "DAC state: reading";
    std::vector<int> read;
    // Each read advances the DAC to the next component, so the order and number of reads matter.
    for (int i = 0; i < 6; ++i) read.push_back(vga.portRead(vga::DAC_DATA));
    EXPECT_EQ(read, (std::vector<int>{0x01, 0x02, 0x03, 0x3F, 0x3F, 0x00}));
    vga.portWrite(vga::DAC_PEL_MASK, 0x0F);
    EXPECT_EQ(vga.portRead(vga::DAC_PEL_MASK), 0x0F);
}

TEST_F(VgaTest, InputStatusTogglesRetraceAndDisplayInactive) {
    const uint8_t first = vga.portRead(vga::INPUT_STATUS_COLOR);
    const uint8_t second = vga.portRead(vga::INPUT_STATUS_COLOR);
    // Bit 0 is display inactive and bit 3 vertical retrace. Both flip on every read, so a loop
    // that waits for either level ends after at most two reads.
    EXPECT_EQ(first ^ second, 0x09);
    EXPECT_EQ(vga.portRead(vga::INPUT_STATUS_COLOR), first);
}

TEST_F(VgaTest, RegistersReadBackThroughTheirPorts) {
    vga.portWrite(vga::MISC_OUTPUT_WRITE, 0xE3);
    EXPECT_EQ(vga.portRead(vga::MISC_OUTPUT_READ), 0xE3);
    graphics(vga::GC_DATA_ROTATE, 0x1B);
    // Reading the index port gives the last index selected, and the data port follows it.
    EXPECT_EQ(vga.portRead(vga::GC_INDEX), vga::GC_DATA_ROTATE);
    EXPECT_EQ(vga.portRead(vga::GC_INDEX + 1), 0x1B);
    sequencer(vga::SEQ_MAP_MASK, 0x0A);
    EXPECT_EQ(vga.portRead(vga::SEQ_INDEX + 1), 0x0A);
    EXPECT_EQ(readAttribute(0x12), 0x0F);
}

TEST_F(VgaTest, UnknownPortsReadAllOnesAndCountTheirWrites) {
    vga.counters = {};
    EXPECT_EQ(vga.portRead(0x300), 0xFF);
    vga.portWrite(0x300, 1);
    EXPECT_EQ(vga.counters.undecodedPortWrites, 1u);
    // An undecoded write still counts as a port write, so it appears in both counters.
    EXPECT_EQ(vga.counters.portWrites, 1u);
}

// Tries the bank register by word OUT and then by byte OUTs. The writes must do nothing and the
// ports must read as absent.
TEST_F(VgaTest, WithoutTheBankRegisterEveryAccessStaysInBankZero) {
    vga.setBankRegisterPresent(false);
    bank(0x11);
    vga.portWrite(vga::EXT_INDEX, vga::EXT_BANK);
    vga.portWrite(vga::EXT_INDEX + 1, 0x11);
    EXPECT_EQ(vga.portRead(vga::EXT_INDEX), 0xFF);
    EXPECT_EQ(vga.portRead(vga::EXT_INDEX + 1), 0xFF);
    EXPECT_EQ(vga.bankRegister(), 0x00);
    vga.memoryWrite(WINDOW + 0x10, 0xFF);
    EXPECT_EQ(planesAt(0x10), (PlaneBytes{0xFF, 0xFF, 0xFF, 0xFF}));
    // With bank 0x11 in force the byte would have landed here.
    EXPECT_EQ(planesAt(0x10010), (PlaneBytes{0, 0, 0, 0}));
    vga.reset();
    // Presence describes the adapter, not its register state, so a reset doesn't bring the
    // register back.
    EXPECT_FALSE(vga.bankRegisterPresent());
}

}  // namespace
}  // namespace test
