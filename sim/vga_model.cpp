// The adapter's video memory: the read and write pipelines on one 32-bit word of four plane
// bytes, and the side-effect-free views used by tests and tools.
#include "sim/vga_model.h"

#include <algorithm>
#include <cstring>

#include "hw/vga_regs.h"

namespace sim {

namespace {

constexpr uint32_t PLANE_OFFSETS = 0x20000;  // 1024 lines of 128 bytes per plane
constexpr uint32_t BANK_SIZE = 0x10000;

constexpr uint32_t everyPlane(uint8_t value) { return value * 0x01010101u; }
constexpr uint32_t expand(uint8_t bits) { return VGA_TABLES.planes[bits & 0x0F]; }

}  // namespace

VgaModel::VgaModel() : planes_(PLANE_OFFSETS, PlaneWord{0}) { reset(); }

void VgaModel::reset() {
    std::fill(planes_.begin(), planes_.end(), PlaneWord{0});
    latches_ = 0;
    std::memset(sequencer_, 0, sizeof sequencer_);
    std::memset(graphics_, 0, sizeof graphics_);
    std::memset(crtc_, 0, sizeof crtc_);
    std::memset(attribute_, 0, sizeof attribute_);
    std::memset(extended_, 0, sizeof extended_);
    std::memset(dac_, 0, sizeof dac_);
    // Power-on values of a planar 16-colour adapter, so a bare model already draws.
    sequencer_[vga::SEQ_MAP_MASK] = vga::MAP_MASK_ALL;
    sequencer_[vga::SEQ_MEMORY_MODE] = 0x06;
    graphics_[vga::GC_MISC] = 0x05;
    graphics_[vga::GC_COLOR_DONT_CARE] = 0x0F;
    graphics_[vga::GC_BIT_MASK] = 0xFF;
    crtc_[vga::CRTC_OFFSET] = 0x28;
    crtc_[vga::CRTC_MODE_CONTROL] = 0xE3;
    crtc_[vga::CRTC_LINE_COMPARE] = 0xFF;
    crtc_[vga::CRTC_OVERFLOW] = 0x10;
    crtc_[vga::CRTC_MAX_SCAN_LINE] = 0x40;
    misc_ = 0x01;
    sequencerIndex_ = graphicsIndex_ = crtcIndex_ = extendedIndex_ = attributeIndex_ = 0;
    paletteSource_ = false;
    attributeData_ = false;
    inputStatus_ = 0;
    pelMask_ = 0xFF;
    dacWriteIndex_ = dacReadIndex_ = dacWriteComponent_ = dacReadComponent_ = 0;
    dacReading_ = false;
    pictureWidth_ = 640;
    pictureHeight_ = 480;
    counters = {};
    trace_.clear();
    decodeSequencer();
    decodeGraphics();
    decodeBank();
}

// Outside the window, through a bank beyond the planes, or off the planar path.
uint8_t VgaModel::memoryReadSlow(uint32_t window) {
    const uint32_t offset = window + readBankOffset_;
    if (window >= windowSize_ || offset >= PLANE_OFFSETS) {
        if (window < windowSize_) ++counters.bankFaults;
        latches_ = 0xFFFFFFFFu;
        return 0xFF;
    }
    ++counters.unsupportedAccesses;
    latches_ = planes_[offset].bits;
    return readLatches();
}

void VgaModel::memoryWriteSlow(uint32_t window, uint8_t value) {
    const uint32_t offset = window + writeBankOffset_;
    if (window >= windowSize_) return;
    if (offset >= PLANE_OFFSETS) {
        ++counters.bankFaults;
        return;
    }
    ++counters.unsupportedAccesses;
    store_(*this, offset, value);
}

void VgaModel::decodeSequencer() {
    mapMask_ = expand(sequencer_[vga::SEQ_MAP_MASK]);
    const uint8_t memoryMode = sequencer_[vga::SEQ_MEMORY_MODE];
    planarPath_ = (memoryMode & 0x08) == 0 && (memoryMode & 0x04) != 0 &&
                  (graphics_[vga::GC_MODE] & 0x10) == 0 && (graphics_[vga::GC_MISC] & 0x02) == 0;
    decodeLimits();
}

// The fast paths take window offsets below these limits; everything else is counted there.
void VgaModel::decodeLimits() {
    const auto limit = [this](uint32_t bankOffset) {
        if (!planarPath_ || bankOffset >= PLANE_OFFSETS) return 0u;
        return std::min(windowSize_, PLANE_OFFSETS - bankOffset);
    };
    readLimit_ = limit(readBankOffset_);
    writeLimit_ = limit(writeBankOffset_);
}

void VgaModel::decodeGraphics() {
    decodeWriteMode();
    colourCompare_ = expand(graphics_[vga::GC_COLOR_COMPARE]);
    readMapShift_ = uint8_t(8 * (graphics_[vga::GC_READ_MAP_SELECT] & 0x03));
    readCompare_ = (graphics_[vga::GC_MODE] & vga::MODE_READ_1) != 0;
    colourCare_ = expand(graphics_[vga::GC_COLOR_DONT_CARE]);
    static constexpr uint32_t MAP_BASE[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
    static constexpr uint32_t MAP_SIZE[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    const int map = (graphics_[vga::GC_MISC] >> 2) & 0x03;
    windowBase_ = MAP_BASE[map];
    windowSize_ = MAP_SIZE[map];
    decodeSequencer();
    decodeBank();
}

// Data by write mode (rotated byte or Set/Reset per plane, the low nibble, Set/Reset), the
// function with the latches, Bit Mask against the latches (and the rotated byte in mode 3),
// then Map Mask; write mode 1 stores the latches through Map Mask alone.
template <int WriteMode, int Function>
void VgaModel::storePlanes(VgaModel& vga, uint32_t offset, uint8_t value) {
    const uint32_t latches = vga.latches_;
    uint32_t out = latches;
    if constexpr (WriteMode != 1) {
        uint32_t data;
        uint32_t mask = vga.bitMask_;
        if constexpr (WriteMode == 0) {
            data = (vga.rotatedWords_[value] & vga.rotatedData_) | vga.constantData_;
        } else if constexpr (WriteMode == 2) {
            data = VGA_TABLES.planes[value & 0x0F];
        } else {
            data = vga.constantData_;
            mask &= vga.rotatedWords_[value];
        }
        if constexpr (Function == 1) data &= latches;
        if constexpr (Function == 2) data |= latches;
        if constexpr (Function == 3) data ^= latches;
        out = ((data ^ latches) & mask) ^ latches;
    }
    uint32_t& word = vga.planes_[offset].bits;
    word ^= (word ^ out) & vga.mapMask_;
}

void VgaModel::decodeWriteMode() {
    static constexpr StoreFunction STORE[4][4] = {
        {storePlanes<0, 0>, storePlanes<0, 1>, storePlanes<0, 2>, storePlanes<0, 3>},
        {storePlanes<1, 0>, storePlanes<1, 0>, storePlanes<1, 0>, storePlanes<1, 0>},
        {storePlanes<2, 0>, storePlanes<2, 1>, storePlanes<2, 2>, storePlanes<2, 3>},
        {storePlanes<3, 0>, storePlanes<3, 1>, storePlanes<3, 2>, storePlanes<3, 3>},
    };
    const uint8_t writeMode = graphics_[vga::GC_MODE] & 0x03;
    const uint32_t setReset = expand(graphics_[vga::GC_SET_RESET]);
    const uint32_t enable = expand(graphics_[vga::GC_ENABLE_SET_RESET]);
    store_ = STORE[writeMode][(graphics_[vga::GC_DATA_ROTATE] >> 3) & 0x03];
    rotatedWords_ = VGA_TABLES.rotated[graphics_[vga::GC_DATA_ROTATE] & 0x07];
    rotatedData_ = ~enable;
    constantData_ = writeMode == 3 ? setReset : setReset & enable;
    bitMask_ = everyPlane(graphics_[vga::GC_BIT_MASK]);
}

void VgaModel::decodeBank() {
    // The bank register applies to the A0000 maps only.
    const bool banked = windowBase_ == 0xA0000;
    const uint8_t bank = extended_[vga::EXT_BANK];
    readBankOffset_ = banked ? (bank & 0x0Fu) * BANK_SIZE : 0;
    writeBankOffset_ = banked ? (bank >> 4) * BANK_SIZE : 0;
    decodeLimits();
}

uint8_t VgaModel::planeByte(int plane, uint32_t offset) const {
    return uint8_t(planes_[offset % PLANE_OFFSETS].bits >> (8 * (plane & 3)));
}

void VgaModel::setPlaneByte(int plane, uint32_t offset, uint8_t value) {
    const int shift = 8 * (plane & 3);
    uint32_t& word = planes_[offset % PLANE_OFFSETS].bits;
    word = (word & ~(0xFFu << shift)) | uint32_t(value) << shift;
}

uint8_t VgaModel::pixel(int x, int y) const {
    const uint32_t word = planes_[(uint32_t(y) * 128 + uint32_t(x) / 8) % PLANE_OFFSETS].bits;
    const int bit = 7 - (x & 7);
    uint8_t value = 0;
    for (int plane = 0; plane < 4; ++plane)
        value = uint8_t(value | ((word >> (8 * plane + bit)) & 1u) << plane);
    return value;
}

uint8_t VgaModel::latch(int plane) const { return uint8_t(latches_ >> (8 * (plane & 3))); }
uint8_t VgaModel::sequencer(uint8_t index) const { return sequencer_[index & 7]; }
uint8_t VgaModel::graphics(uint8_t index) const { return graphics_[index & 15]; }
uint8_t VgaModel::crtc(uint8_t index) const { return crtc_[index & 31]; }
uint8_t VgaModel::attribute(uint8_t index) const { return attribute_[index & 31]; }
uint8_t VgaModel::bankRegister() const { return extended_[vga::EXT_BANK]; }
bool VgaModel::attributeFlipFlopData() const { return attributeData_; }
bool VgaModel::displayEnabled() const { return paletteSource_; }
uint8_t VgaModel::miscOutput() const { return misc_; }
uint8_t VgaModel::pelMask() const { return pelMask_; }
uint8_t VgaModel::dacEntry(uint8_t index, int component) const {
    return dac_[index][component % 3];
}
uint16_t VgaModel::crtcBase() const { return (misc_ & 1) ? 0x3D4 : 0x3B4; }

void VgaModel::setTrace(bool on) { tracing_ = on; }
const std::vector<PortWrite>& VgaModel::trace() const { return trace_; }
void VgaModel::clearTrace() { trace_.clear(); }

void VgaModel::setPictureSize(int width, int height) {
    pictureWidth_ = width;
    pictureHeight_ = height;
}

}  // namespace sim
