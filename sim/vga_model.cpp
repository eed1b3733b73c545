// The adapter's video memory: the read and write pipelines on one 32-bit word of four plane
// bytes, and the side-effect-free views used by tests and tools.
#include "sim/vga_model.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

constexpr uint32_t PLANE_OFFSETS = 0x20000;  // 1024 lines of 128 bytes per plane
constexpr uint32_t BANK_SIZE = 0x10000;

// Four bits, one per plane, to a word with 0xFF in the bytes of the set bits.
constexpr uint32_t expandPlanes(uint8_t bits) {
    uint32_t word = 0;
    for (int plane = 0; plane < 4; ++plane)
        if (bits & (1u << plane)) word |= 0xFFu << (8 * plane);
    return word;
}

struct PlaneExpansion {
    uint32_t word[16];
    constexpr PlaneExpansion() : word() {
        for (int bits = 0; bits < 16; ++bits) word[bits] = expandPlanes(uint8_t(bits));
    }
};
constexpr PlaneExpansion PLANE_EXPANSION;

constexpr uint32_t everyPlane(uint8_t value) { return value * 0x01010101u; }

uint8_t rotateRight(uint8_t value, uint8_t count) {
    return uint8_t(value >> count | value << (8 - count));
}

}  // namespace

VgaModel::VgaModel() : planes_(PLANE_OFFSETS, 0) { reset(); }

void VgaModel::reset() {
    std::fill(planes_.begin(), planes_.end(), 0u);
    latches_ = 0;
    std::memset(sequencer_, 0, sizeof sequencer_);
    std::memset(graphics_, 0, sizeof graphics_);
    std::memset(crtc_, 0, sizeof crtc_);
    std::memset(attribute_, 0, sizeof attribute_);
    std::memset(extended_, 0, sizeof extended_);
    std::memset(dac_, 0, sizeof dac_);
    // Power-on values of a planar 16-colour adapter, so a bare model already draws.
    sequencer_[2] = 0x0F;
    sequencer_[4] = 0x06;
    graphics_[6] = 0x05;
    graphics_[7] = 0x0F;
    graphics_[8] = 0xFF;
    crtc_[0x13] = 0x28;
    crtc_[0x17] = 0xE3;
    crtc_[0x18] = 0xFF;
    crtc_[0x07] = 0x10;
    crtc_[0x09] = 0x40;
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

uint8_t VgaModel::memoryRead(uint32_t linear) {
    ++counters.videoReads;
    const uint32_t window = linear - windowBase_;
    if (window >= windowSize_) {
        latches_ = 0xFFFFFFFFu;
        return 0xFF;
    }
    const uint32_t offset = window + readBankOffset_;
    if (offset >= PLANE_OFFSETS) {
        ++counters.bankFaults;
        latches_ = 0xFFFFFFFFu;
        return 0xFF;
    }
    if (!planarPath_) ++counters.unsupportedAccesses;
    latches_ = planes_[offset];
    if (!readCompare_) return uint8_t(latches_ >> readMapShift_);
    // Colour compare: a bit is 1 where every compared plane matches Colour Compare.
    uint32_t differ = (latches_ ^ colourCompare_) & colourCare_;
    differ |= differ >> 16;
    differ |= differ >> 8;
    return uint8_t(~differ);
}

void VgaModel::memoryWrite(uint32_t linear, uint8_t value) {
    ++counters.videoWrites;
    const uint32_t window = linear - windowBase_;
    if (window >= windowSize_) return;
    const uint32_t offset = window + writeBankOffset_;
    if (offset >= PLANE_OFFSETS) {
        ++counters.bankFaults;
        return;
    }
    if (!planarPath_) ++counters.unsupportedAccesses;
    uint32_t out = latches_;
    if (writeMode_ != 1) {
        uint32_t data;
        uint32_t mask = bitMask_;
        if (writeMode_ == 0) {
            data = everyPlane(rotateRight(value, rotate_));
            data = (data & ~enableSetReset_) | (setReset_ & enableSetReset_);
        } else if (writeMode_ == 2) {
            data = PLANE_EXPANSION.word[value & 0x0F];
        } else {
            data = setReset_;
            mask &= everyPlane(rotateRight(value, rotate_));
        }
        switch (function_) {
        case 1: data &= latches_; break;
        case 2: data |= latches_; break;
        case 3: data ^= latches_; break;
        default: break;
        }
        out = (data & mask) | (latches_ & ~mask);
    }
    uint32_t& word = planes_[offset];
    word = (word & ~mapMask_) | (out & mapMask_);
}

void VgaModel::decodeSequencer() {
    mapMask_ = PLANE_EXPANSION.word[sequencer_[2] & 0x0F];
    const uint8_t memoryMode = sequencer_[4];
    planarPath_ = (memoryMode & 0x08) == 0 && (memoryMode & 0x04) != 0 &&
                  (graphics_[5] & 0x10) == 0 && (graphics_[6] & 0x02) == 0;
}

void VgaModel::decodeGraphics() {
    setReset_ = PLANE_EXPANSION.word[graphics_[0] & 0x0F];
    enableSetReset_ = PLANE_EXPANSION.word[graphics_[1] & 0x0F];
    colourCompare_ = PLANE_EXPANSION.word[graphics_[2] & 0x0F];
    rotate_ = graphics_[3] & 0x07;
    function_ = (graphics_[3] >> 3) & 0x03;
    readMapShift_ = uint8_t(8 * (graphics_[4] & 0x03));
    writeMode_ = graphics_[5] & 0x03;
    readCompare_ = (graphics_[5] & 0x08) != 0;
    colourCare_ = PLANE_EXPANSION.word[graphics_[7] & 0x0F];
    bitMask_ = everyPlane(graphics_[8]);
    static constexpr uint32_t MAP_BASE[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
    static constexpr uint32_t MAP_SIZE[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    const int map = (graphics_[6] >> 2) & 0x03;
    windowBase_ = MAP_BASE[map];
    windowSize_ = MAP_SIZE[map];
    decodeSequencer();
    decodeBank();
}

void VgaModel::decodeBank() {
    // The bank register applies to the A0000 maps only.
    const bool banked = windowBase_ == 0xA0000;
    const uint8_t bank = extended_[0x11];
    readBankOffset_ = banked ? (bank & 0x0Fu) * BANK_SIZE : 0;
    writeBankOffset_ = banked ? (bank >> 4) * BANK_SIZE : 0;
}

uint8_t VgaModel::planeByte(int plane, uint32_t offset) const {
    return uint8_t(planes_[offset % PLANE_OFFSETS] >> (8 * (plane & 3)));
}

void VgaModel::setPlaneByte(int plane, uint32_t offset, uint8_t value) {
    const int shift = 8 * (plane & 3);
    uint32_t& word = planes_[offset % PLANE_OFFSETS];
    word = (word & ~(0xFFu << shift)) | uint32_t(value) << shift;
}

uint8_t VgaModel::pixel(int x, int y) const {
    const uint32_t word = planes_[(uint32_t(y) * 128 + uint32_t(x) / 8) % PLANE_OFFSETS];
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
uint8_t VgaModel::bankRegister() const { return extended_[0x11]; }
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
