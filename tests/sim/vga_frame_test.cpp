// The visible frame: scan-out geometry, blanking, palette and DAC, and the PNG it writes.
#include <cstdio>
#include <string>

#include "sim/png_writer.h"
#include "tests/sim/vga_test_fixture.h"

namespace test {
namespace {

using Rgb = std::array<uint8_t, 3>;

// The index is a pixel value, not a DAC entry: frame.rgb already has palette and DAC applied, so a
// register change shows only in a frame taken after it.
Rgb colourOf(const sim::Frame& frame, int value) {
    return {frame.rgb[value][0], frame.rgb[value][1], frame.rgb[value][2]};
}

// The stride is the frame's own width, not the CRTC line length. No bounds are checked, so callers
// keep x and y inside the picture.
int frameAt(const sim::Frame& frame, int x, int y) {
    return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
}

class VgaFrameTest : public VgaTest {
   protected:
    // Eight pixels of one value at a plane offset.
    void paint(uint32_t offset, uint8_t value) {
        // Each plane holds one bit of the pixel value, so a whole byte of ones or zeros gives
        // eight equal pixels. Value 5 puts 0xFF in planes 0 and 2 and 0x00 in planes 1 and 3.
        for (int plane = 0; plane < 4; ++plane)
            vga.setPlaneByte(plane, offset, (value >> plane) & 1 ? 0xFF : 0x00);
    }
    // Sixteen vertical bars, 40 pixels each, across the first rows of an 80-byte line.
    void paintBars(int rows) {
        // Five bytes make a 40-pixel bar: column 17 gives 17 / 5 = 3, and column 79 gives 15. The
        // fixed 80-byte step suits modes whose CR13 is 0x28; with a longer line the rows after the
        // first would shear.
        for (int row = 0; row < rows; ++row)
            for (uint32_t column = 0; column < 80; ++column)
                paint(row * 80u + column, uint8_t(column / 5));
    }
};

// Indexed by pixel value. Entry 6 is brown, with green at 0x55 instead of 0xAA, so it doesn't
// follow the pattern of its neighbours.
const Rgb STANDARD_COLOURS[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// These three modes share 80-byte lines, which paintBars needs. The mode set clears the memory, so
// the bars are painted again in each pass.
TEST_F(VgaFrameTest, SixteenBarsShowTheStandardColoursInEachColourMode) {
    for (uint8_t mode : {0x0E, 0x10, 0x12}) {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << int(mode));
        bios.setMode(mode);
        paintBars(2);
        const sim::Frame frame = vga.visibleFrame();
        for (int bar = 0; bar < 16; ++bar) {
            // Samples the middle of a bar in the second row, so a wrong line length shows too. Bar
            // 3 is read at x = 140, which is byte 17.
            EXPECT_EQ(frameAt(frame, bar * 40 + 20, 1), bar);
            EXPECT_EQ(colourOf(frame, bar), STANDARD_COLOURS[bar]) << "bar " << bar;
        }
    }
}

// The same register value 0x14 picks a light red entry in mode 0x0E's DAC table, but red plus half
// green, which is brown, in mode 0x12's. The mode set must therefore load the table as well as the
// palette.
TEST_F(VgaFrameTest, OnePaletteValueShowsDifferentlyPerDacTable) {
    bios.setMode(0x0E);
    bios.setPaletteRegister(1, 0x14);
    EXPECT_EQ(colourOf(vga.visibleFrame(), 1), (Rgb{0xFF, 0x55, 0x55}));
    bios.setMode(0x12);
    bios.setPaletteRegister(1, 0x14);
    EXPECT_EQ(colourOf(vga.visibleFrame(), 1), (Rgb{0xAA, 0x55, 0x00}));
}

// Row 1 starts at byte 80 or byte 128 depending on CR13, which counts two-byte units here: 0x28 is
// 40 units and 0x40 is 64. A different value waits at each place, so the pixel tells which length
// was used.
TEST_F(VgaFrameTest, LineLengthComesFromTheOffsetRegister) {
    paint(80, 0x03);
    paint(128, 0x05);
    EXPECT_EQ(frameAt(vga.visibleFrame(), 0, 1), 3) << "CR13 0x28: 80 bytes";
    crtc(vga::CRTC_OFFSET, 0x40);
    EXPECT_EQ(frameAt(vga.visibleFrame(), 0, 1), 5) << "CR13 0x40: 128 bytes";
    EXPECT_EQ(vga.pixel(0, 1), 5) << "pixel() always uses 128-byte lines";
}

// With 128-byte lines, row 512 starts at offset 0x10000, the first byte of bank 1. Row 600 is
// therefore written at window row 88 through that bank.
TEST_F(VgaFrameTest, LongModesScanOnPastTheFirstBank) {
    bios.setMode(0x55);
    ASSERT_EQ(vga.crtc(vga::CRTC_OFFSET), 0x40);
    // Write mode 2 turns data 0x09 into 0xFF in planes 0 and 3, so one write paints eight pixels
    // of value 9.
    graphics(vga::GC_MODE, vga::MODE_WRITE_2);
    // The high nibble is the write bank; the read bank stays 0.
    bank(0x10);
    vga.memoryWrite(WINDOW + (600 - 512) * 128, 0x09);
    const sim::Frame frame = vga.visibleFrame();
    EXPECT_EQ(frameAt(frame, 0, 600), 9);
    // Row 88 has the same window address in bank 0. It must stay black, or the write went to the
    // wrong bank or the scan wrapped at 64 KB.
    EXPECT_EQ(frameAt(frame, 0, 600 - 512), 0);
}

TEST_F(VgaFrameTest, StartAddressLineCompareAndPanningMoveThePicture) {
    paint(0x10, 0x07);
    paint(0x1000, 0x0C);
    paint(0x1001, 0x0A);
    // CR0C and CR0D are the high and low bytes of the start address, here 0x1000.
    crtc(0x0C, 0x10);
    crtc(0x0D, 0x00);
    crtc(0x18, 99);  // line compare 99: rows from 100 start at offset 0
    // Line compare has ten bits: CR18 holds the low eight, CR07 bit 4 is bit 8 and CR09 bit 6 is
    // bit 9. The mode set leaves both high bits set, so without these two writes the split would
    // be at 99 + 256 + 512 = 867, below the picture.
    crtc(0x07, uint8_t(vga.crtc(0x07) & ~0x10));
    crtc(0x09, uint8_t(vga.crtc(0x09) & ~0x40));
    sim::Frame frame = vga.visibleFrame();
    EXPECT_EQ(frameAt(frame, 0, 0), 0x0C);
    // Pixel 128 is byte 16, so 0x07 from offset 0x10 shows that row 100 restarted at offset 0 and
    // not at the start address.
    EXPECT_EQ(frameAt(frame, 16 * 8, 100), 0x07);
    // Reading the status port puts the flip-flop in index state, so that the next write is taken
    // as an index.
    vga.portRead(vga::INPUT_STATUS_COLOR);
    vga.portWrite(vga::ATTR_INDEX, 0x33);  // AR13 with PAS kept set
    vga.portWrite(vga::ATTR_INDEX, 0x03);
    frame = vga.visibleFrame();
    // Panning by 3 shows source pixel x + 3: x = 4 is pixel 7, the last of byte 0x1000, and x = 5
    // is pixel 8, the first of byte 0x1001.
    EXPECT_EQ(frameAt(frame, 4, 0), 0x0C);
    EXPECT_EQ(frameAt(frame, 5, 0), 0x0A);
}

TEST_F(VgaFrameTest, PaletteSourceClearBlanksUntilThePaletteCall) {
    paintBars(1);
    vga.portRead(vga::INPUT_STATUS_COLOR);
    vga.portWrite(vga::ATTR_INDEX, vga::ATTR_MODE_CONTROL);  // PAS clear
    // 0x01 is the value the mode set left in AR10, so the cleared PAS bit is the one thing that
    // changes.
    vga.portWrite(vga::ATTR_INDEX, 0x01);
    sim::Frame frame = vga.visibleFrame();
    EXPECT_TRUE(frame.blanked);
    EXPECT_EQ(frameAt(frame, 15 * 40, 0), 0);
    EXPECT_EQ(colourOf(frame, 15), (Rgb{0, 0, 0}));
    // Register 0x11 already holds 0, so the picture returns through the call's side effect of
    // setting PAS, not through the value written.
    bios.setPaletteRegister(0x11, 0x00);
    frame = vga.visibleFrame();
    EXPECT_FALSE(frame.blanked);
    EXPECT_EQ(frameAt(frame, 15 * 40, 0), 15);
}

TEST_F(VgaFrameTest, ScreenOffBlanks) {
    // The mode's own value 0x01 plus bit 5, screen off. PAS stays set, so this is a second way to
    // blank.
    sequencer(vga::SEQ_CLOCKING, 0x21);
    EXPECT_TRUE(vga.visibleFrame().blanked);
}

struct ColourPathCase {
    const char* what;
    uint8_t modeControl;   // AR10
    uint8_t planeEnable;   // AR12
    uint8_t colourSelect;  // AR14
    uint8_t pelMask;
    // What pixel value 15 shows once the four registers above are applied.
    Rgb colourOf15;
};

// AR0F holds 0x3F, and the traces start there. With AR12 = 0x01, value 15 becomes 1 and AR01 gives
// blue. With AR10 bit 7, bits 4-5 are replaced by AR14's 01, giving DAC entry 0x1F. With the PEL
// mask, 0x3F & 0x0F gives entry 0x0F.
const ColourPathCase COLOUR_PATH_CASES[] = {
    {"mode set defaults", 0x01, 0x0F, 0x00, 0xFF, {0xFF, 0xFF, 0xFF}},
    {"plane enable 0x01 maps 15 to AR01", 0x01, 0x01, 0x00, 0xFF, {0x00, 0x00, 0xAA}},
    {"AR10 bit 7 takes DAC bits 4-5 from AR14", 0x81, 0x0F, 0x01, 0xFF, {0xAA, 0xFF, 0xFF}},
    {"PEL mask 0x0F", 0x01, 0x0F, 0x00, 0x0F, {0xAA, 0xAA, 0xFF}},
};

TEST_F(VgaFrameTest, PixelValueToColourThroughAttributeControllerAndDac) {
    for (const ColourPathCase& row : COLOUR_PATH_CASES) {
        SCOPED_TRACE(row.what);
        // The mode set restores the attribute registers and the PEL mask, so a row doesn't inherit
        // the previous row's settings.
        bios.setMode(0x12);
        bios.setPaletteRegister(vga::ATTR_MODE_CONTROL, row.modeControl);
        bios.setPaletteRegister(0x12, row.planeEnable);
        bios.setPaletteRegister(0x14, row.colourSelect);
        vga.portWrite(vga::DAC_PEL_MASK, row.pelMask);
        EXPECT_EQ(colourOf(vga.visibleFrame(), 15), row.colourOf15);
    }
}

TEST_F(VgaFrameTest, PngHoldsThePixelValuesAndTheirColours) {
    bios.setMode(0x10);
    // Fills the whole 350-line picture, so the pixel comparison covers every row with data other
    // than zero.
    paintBars(350);
    const std::string path = testing::TempDir() + "vga_frame_test.png";
    std::string error;
    ASSERT_TRUE(vga.writePng(path, &error)) << error;
    sim::IndexedImage image;
    ASSERT_TRUE(sim::readIndexedPng(path, &image, &error)) << error;
    // Removed as soon as it is read, so that a failed expectation below leaves no file behind.
    std::remove(path.c_str());
    const sim::Frame frame = vga.visibleFrame();
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 350);
    EXPECT_EQ(image.pixels, frame.pixels);
    // Sixteen colours of three bytes each. This is an ASSERT because the loop below indexes up to
    // byte 47.
    ASSERT_EQ(image.palette.size(), 48u);
    for (int value = 0; value < 16; ++value)
        EXPECT_EQ((Rgb{image.palette[3 * value], image.palette[3 * value + 1],
                       image.palette[3 * value + 2]}),
                  colourOf(frame, value));
}

TEST_F(VgaFrameTest, PngToAMissingFolderFailsWithTheReason) {
    std::string error;
    EXPECT_FALSE(vga.writePng("/nonexistent-folder/x.png", &error));
    // The message must name the path, not just report that writing failed.
    EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos);
}

}  // namespace
}  // namespace test
