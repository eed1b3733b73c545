// The adapter's video memory: the read and write pipelines on one 32-bit word of four plane
// bytes, and the side-effect-free views used by tests and tools.
#include "sim/vga_model.h"

#include <algorithm>
#include <cstring>

#include "hw/vga_regs.h"

namespace sim {

namespace {

// Holds the video memory as one 32-bit word per offset, a byte for each plane, and sets the
// adapter's power-on state. Accesses that the inline path does not take arrive in memoryReadSlow
// and memoryWriteSlow, which check the window and the bank and count what falls outside. The views
// below them read or change the planes and registers without touching latches or counters.
// Register values are also kept in decoded form, and the two must be brought into step whenever a
// register changes.
constexpr uint32_t PLANE_OFFSETS = 0x20000;  // 1024 lines of 128 bytes per plane

constexpr uint32_t expand(uint8_t bits) { return VGA_TABLES.planes[bits & vga::MAP_MASK_ALL]; }

}  // namespace

VgaModel::VgaModel() : planeWords_(PLANE_OFFSETS, PlaneWord{0}) {
    // planes_ points into the vector, so the vector must never be resized; reset fills it in place
    // for that reason.
    planes_ = planeWords_.data();
    reset();
}

// The write log, the tracing switch and the presence of the bank register survive a reset; the
// recorded trace does not.
void VgaModel::reset() {
    std::fill(planeWords_.begin(), planeWords_.end(), PlaneWord{0});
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
    // Together with the next two registers this makes a line compare of 0xFF + 0x100 + 0x200 =
    // 1023, beyond the 480 default rows, so scanOffset does not split the picture.
    crtc_[vga::CRTC_LINE_COMPARE] = 0xFF;
    crtc_[vga::CRTC_OVERFLOW] = 0x10;
    crtc_[vga::CRTC_MAX_SCAN_LINE] = 0x40;
    misc_ = 0x01;
    sequencerIndex_ = graphicsIndex_ = crtcIndex_ = extendedIndex_ = attributeIndex_ = 0;
    // Until the palette source is set, visibleFrame reports a blanked screen, although memory can
    // already be drawn to.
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
    // The decoded copies follow from the registers set above, so this part has to stay after them.
    mapMask_ = expand(sequencer_[vga::SEQ_MAP_MASK]);
    colourCompare_ = expand(graphics_[vga::GC_COLOR_COMPARE]);
    colourCare_ = expand(graphics_[vga::GC_COLOR_DONT_CARE]);
    readShift_ = 0;
    writeMode_ = 0;
    storeKind_ = 0;
    rotateCount_ = 0;
    bitMask_ = 0xFFFFFFFFu;
    decodeWriteData();
    decodeWindow();
}

// Outside the window, through a bank beyond the planes, or off the planar path.
uint8_t VgaMemory::memoryReadSlow(uint32_t window) {
    const uint32_t offset = window + readBankOffset_;
    // Both failures read 0xFF and fill the latches with ones, but only an address inside the
    // window counts as a bank fault.
    if (window >= windowSize_ || offset >= PLANE_OFFSETS) {
        if (window < windowSize_) ++counters.bankFaults;
        latches_ = 0xFFFFFFFFu;
        return 0xFF;
    }
    ++counters.unsupportedAccesses;
    latches_ = planes_[offset].bits;
    return readLatches();
}

void VgaMemory::memoryWriteOutOfLine(uint32_t linear, uint8_t value) { memoryWrite(linear, value); }

void VgaMemory::memoryWriteSlow(uint32_t window, uint8_t value) {
    const uint32_t offset = window + writeBankOffset_;
    // Logging comes first, so a write that the checks below drop is logged too. The cast requires
    // this object to be a VgaModel. When logWrite returns true the store has no range check of its
    // own: planarWriteLimit_ must keep the offset inside the planes.
    if (static_cast<VgaModel*>(this)->logWrite(window, value)) {
        storePlanes(planes_[offset], value);
        return;
    }
    if (window >= windowSize_) return;
    if (offset >= PLANE_OFFSETS) {
        ++counters.bankFaults;
        return;
    }
    ++counters.unsupportedAccesses;
    storePlanes(planes_[offset], value);
}

uint8_t VgaModel::planeByte(int plane, uint32_t offset) const {
    return uint8_t(planes_[offset % PLANE_OFFSETS].bits >> (8 * (plane & 3)));
}

// Writes past the map mask, bit mask and write mode. Plane 2 has shift 16, so only bits 16 to 23
// of the word change.
void VgaModel::setPlaneByte(int plane, uint32_t offset, uint8_t value) {
    const int shift = 8 * (plane & 3);
    uint32_t& word = planes_[offset % PLANE_OFFSETS].bits;
    word = (word & ~(0xFFu << shift)) | uint32_t(value) << shift;
}

uint8_t VgaModel::pixel(int x, int y) const {
    const uint32_t word = planes_[(uint32_t(y) * 128 + uint32_t(x) / 8) % PLANE_OFFSETS].bits;
    // The leftmost pixel is the top bit: x = 9, y = 1 reads offset 129, bit 6 of each plane byte.
    const int bit = 7 - (x & 7);
    uint8_t value = 0;
    for (int plane = 0; plane < 4; ++plane)
        value = uint8_t(value | ((word >> (8 * plane + bit)) & 1u) << plane);
    return value;
}

uint8_t VgaModel::latch(int plane) const { return uint8_t(latches_ >> (8 * (plane & 3))); }
// Here and below the mask matches the array's size, so a larger index wraps around instead of
// reading outside it.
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
uint16_t VgaModel::crtcBase() const {
    return (misc_ & vga::MISC_COLOR_ADDRESSING) ? vga::CRTC_INDEX_COLOR : vga::CRTC_INDEX_MONO;
}

// A logged write on the planar path is stored as the fast path would; the others go on
// through the slow path's checks.
bool VgaModel::logWrite(uint32_t window, uint8_t value) {
    if (writeLog_ == nullptr) return false;
    // Adding the base turns the window offset back into the linear address that a replay needs.
    writeLog_->push_back({window + windowBase_, value, extended_[vga::EXT_BANK]});
    return window < planarWriteLimit_;
}

// The log is not owned: it must live until another pointer or nullptr is set. The limits are
// decoded again because they decide whether writes leave the inline path and reach logWrite.
void VgaModel::setWriteLog(std::vector<VideoWrite>* log) {
    writeLog_ = log;
    decodeLimits();
}

void VgaModel::setTrace(bool on) { tracing_ = on; }
const std::vector<PortWrite>& VgaModel::trace() const { return trace_; }
void VgaModel::clearTrace() { trace_.clear(); }

// Changes only how much visibleFrame scans out; the CRTC registers stay as they are.
void VgaModel::setPictureSize(int width, int height) {
    pictureWidth_ = width;
    pictureHeight_ = height;
}

}  // namespace sim
