// The picture the adapter shows: the planes scanned out by the CRTC, each pixel value taken
// through the attribute controller's palette and the DAC.
#include "hw/vga_regs.h"
#include "sim/png_writer.h"
#include "sim/vga_model.h"

namespace sim {

namespace {
// Turns the planes and registers into a finished picture. visibleFrame decides whether the screen
// is blanked, has frameColours work out the 16 colours, then asks scanOffset where each row starts
// and gathers one bit from each plane per pixel. Nothing here changes the model, so a frame can be
// taken at any time between accesses. writePng passes the same frame on as an indexed picture.
constexpr uint32_t PLANE_OFFSETS = 0x20000;

// Repeating the top two bits at the bottom spreads the range fully: 0 stays 0, 32 becomes 130 and
// 63 becomes 255.
uint8_t widenDac(uint8_t sixBits) { return uint8_t(sixBits << 2 | sixBits >> 4); }
}  // namespace

// Standard VGA wraps the scan-out at 64 KB per plane; the long modes need the whole plane,
// so rows run on without wrap. Rows after the line compare start again at offset 0.
uint32_t VgaModel::scanOffset(int row) const {
    // The offset register counts in units of two bytes: 0x28 gives 80 bytes, or 640 pixels.
    const uint32_t lineLength = 2u * crtc_[vga::CRTC_OFFSET];
    const uint32_t start = uint32_t(crtc_[vga::CRTC_START_HIGH]) << 8 | crtc_[vga::CRTC_START_LOW];
    const uint32_t lineCompare =
        crtc_[vga::CRTC_LINE_COMPARE] |
        uint32_t(crtc_[vga::CRTC_OVERFLOW] & vga::OVERFLOW_LINE_COMPARE_BIT_8) << 4 |
        uint32_t(crtc_[vga::CRTC_MAX_SCAN_LINE] & vga::MAX_SCAN_LINE_COMPARE_BIT_9) << 3;
    // The line compare counts scan lines, not picture rows, so a row number is scaled before the
    // two are compared.
    const uint32_t scanLinesPerRow =
        ((crtc_[vga::CRTC_MAX_SCAN_LINE] & uint32_t(vga::MAX_SCAN_LINE_BITS)) + 1) *
        ((crtc_[vga::CRTC_MAX_SCAN_LINE] & vga::MAX_SCAN_LINE_DOUBLE) ? 2 : 1);
    const uint32_t scanLine = uint32_t(row) * scanLinesPerRow;
    if (scanLine > lineCompare) {
        const uint32_t firstRowAfter = lineCompare / scanLinesPerRow + 1;
        return (uint32_t(row) - firstRowAfter) * lineLength;
    }
    return start + uint32_t(row) * lineLength;
}

void VgaModel::frameColours(Frame& frame) const {
    const uint8_t planeEnable = attribute_[vga::ATTR_PLANE_ENABLE] & vga::ATTR_PLANE_BITS;
    const uint8_t modeControl = attribute_[vga::ATTR_MODE_CONTROL];
    const uint8_t colourSelect = attribute_[vga::ATTR_COLOR_SELECT];
    for (int value = 0; value < 16; ++value) {
        // A disabled plane counts as 0 before the palette lookup: with planes 0 to 2 enabled,
        // value 13 uses entry 5.
        const uint8_t entry = attribute_[value & planeEnable];
        uint8_t index = (modeControl & vga::ATTR_MODE_COLOR_SELECT)
                            ? uint8_t((entry & vga::ATTR_PLANE_BITS) |
                                      (colourSelect & vga::COLOR_SELECT_LOW) << 4)
                            : uint8_t((entry & vga::ATTR_PALETTE_BITS) |
                                      (colourSelect & vga::COLOR_SELECT_HIGH) << 4);
        // The PEL mask applies to the final DAC index, after colour select has added its upper
        // bits.
        index &= pelMask_;
        for (int component = 0; component < 3; ++component)
            frame.rgb[value][component] = widenDac(dac_[index][component]);
    }
}

Frame VgaModel::visibleFrame() const {
    Frame frame;
    frame.width = pictureWidth_;
    frame.height = pictureHeight_;
    frame.pixels.assign(size_t(frame.width) * size_t(frame.height), 0);
    frame.blanked = !paletteSource_ || (sequencer_[vga::SEQ_CLOCKING] & vga::SEQ_SCREEN_OFF);
    // Returning here leaves the zeroed pixels and black colours as they were initialised.
    if (frame.blanked) return frame;
    frameColours(frame);
    // Panning values of 8 and above count as no shift.
    const uint32_t panning = attribute_[vga::ATTR_PANNING] < 8 ? attribute_[vga::ATTR_PANNING] : 0;
    for (int y = 0; y < frame.height; ++y) {
        const uint32_t rowOffset = scanOffset(y);
        uint8_t* out = frame.pixels.data() + size_t(y) * size_t(frame.width);
        for (int x = 0; x < frame.width; ++x) {
            const uint32_t column = uint32_t(x) + panning;
            const uint32_t word = planes_[(rowOffset + column / 8) % PLANE_OFFSETS].bits;
            const uint32_t bits = (word >> (7 - column % 8)) & 0x01010101u;
            // The shifts bring bits 8, 16 and 24 down to 1, 2 and 3: 0x01000001, planes 0 and 3
            // set, gives 9.
            out[x] = uint8_t((bits | bits >> 7 | bits >> 14 | bits >> 21) & 0x0F);
        }
    }
    return frame;
}

bool VgaModel::writePng(const std::string& path, std::string* error) const {
    const Frame frame = visibleFrame();
    IndexedImage image;
    image.width = frame.width;
    image.height = frame.height;
    image.pixels = frame.pixels;
    // All 16 colours are written, 48 bytes, so the PNG gets 4 bits per pixel even for a blanked
    // frame.
    for (const auto& colour : frame.rgb)
        image.palette.insert(image.palette.end(), colour, colour + 3);
    return writeIndexedPng(path, image, error);
}

}  // namespace sim
