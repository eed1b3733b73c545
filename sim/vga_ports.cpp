// The adapter's I/O ports: index/data pairs decoded into the memory pipeline's fields, the
// attribute controller's flip-flop, the DAC and Input Status 1.
#include <algorithm>

#include "hw/vga_regs.h"
#include "sim/vga_model.h"

namespace sim {

namespace {
constexpr uint8_t CRTC_LAST = vga::CRTC_LINE_COMPARE;
constexpr uint8_t ATTR_LAST = vga::ATTR_COLOR_SELECT;
constexpr uint8_t STATUS_TOGGLE = 0x09;  // display inactive and vertical retrace
constexpr uint32_t PLANE_OFFSETS = 0x20000;
constexpr uint32_t BANK_SIZE = 0x10000;

constexpr uint32_t everyPlane(uint8_t value) { return value * 0x01010101u; }
constexpr uint32_t expand(uint8_t bits) { return VGA_TABLES.planes[bits & vga::MAP_MASK_ALL]; }
}  // namespace

// Each register write decodes only the fields that register feeds.
[[gnu::always_inline]] inline void VgaModel::writeSequencerData(uint8_t value) {
    sequencer_[sequencerIndex_] = value;
    if (sequencerIndex_ == vga::SEQ_MAP_MASK) {
        mapMask_ = expand(value);
    } else if (sequencerIndex_ == vga::SEQ_MEMORY_MODE) {
        decodePlanarPath();
    }
}

[[gnu::always_inline]] inline void VgaModel::writeGraphicsData(uint8_t value) {
    graphics_[graphicsIndex_] = value;
    switch (graphicsIndex_) {
        case vga::GC_SET_RESET:
        case vga::GC_ENABLE_SET_RESET:
            decodeWriteData();
            return;
        case vga::GC_COLOR_COMPARE:
            colourCompare_ = expand(value);
            return;
        case vga::GC_DATA_ROTATE:
            rotateCount_ = value & vga::ROTATE_COUNT_BITS;
            decodeStoreKind();
            return;
        case vga::GC_READ_MAP_SELECT:
            decodeReadMode();
            return;
        case vga::GC_MODE:
            writeMode_ = value & vga::MODE_WRITE_BITS;
            decodeReadMode();
            decodeStoreKind();
            decodeWriteData();
            decodePlanarPath();
            return;
        case vga::GC_MISC:
            decodeWindow();
            return;
        case vga::GC_COLOR_DONT_CARE:
            colourCare_ = expand(value);
            return;
        case vga::GC_BIT_MASK:
            bitMask_ = everyPlane(value);
            return;
        default:
            return;
    }
}

// The painters select the bank for every cell, mostly the one already selected.
[[gnu::always_inline]] inline void VgaModel::writeExtendedData(uint8_t value) {
    uint8_t& extended = extended_[extendedIndex_];
    if (extendedIndex_ == vga::EXT_BANK && extended == value) return;
    extended = value;
    if (extendedIndex_ == vga::EXT_BANK) decodeBank();
}

void VgaModel::recordPortWrite(uint16_t port, uint16_t value, bool word) {
    trace_.push_back({port, value, word});
}

void VgaModel::portWrite(uint16_t port, uint8_t value) {
    ++counters.portWrites;
    if (tracing_) [[unlikely]]
        recordPortWrite(port, value, false);
    writePortByte(port, value);
}

// Low byte to the port, high byte to the next one, as every index/data pair expects.
// On 0x3C0 that puts the high byte on 0x3C1, which is read-only here: a word OUT to the
// attribute controller writes only the index.
void VgaModel::portWriteWord(uint16_t port, uint16_t value) {
    ++counters.portWrites;
    if (tracing_) [[unlikely]]
        recordPortWrite(port, value, true);
    // The index/data pairs the driver writes in one OUT, straight to their data register.
    const uint8_t data = uint8_t(value >> 8);
    switch (port) {
        case vga::SEQ_INDEX:
            sequencerIndex_ = value & vga::SEQ_INDEX_BITS;
            writeSequencerData(data);
            return;
        case vga::GC_INDEX:
            graphicsIndex_ = value & vga::GC_INDEX_BITS;
            writeGraphicsData(data);
            return;
        case vga::EXT_INDEX:
            if (!bankRegisterPresent_) return;
            extendedIndex_ = uint8_t(value);
            writeExtendedData(data);
            return;
        default:
            break;
    }
    writePortByte(port, uint8_t(value));
    writePortByte(uint16_t(port + 1), data);
}

void VgaModel::writePortByte(uint16_t port, uint8_t value) {
    const uint16_t crtcIndexPort = crtcBase();
    switch (port) {
        case vga::ATTR_INDEX:
            writeAttribute(value);
            return;
        case vga::MISC_OUTPUT_WRITE:
            misc_ = value;
            return;
        case vga::SEQ_INDEX:
            sequencerIndex_ = value & vga::SEQ_INDEX_BITS;
            return;
        case vga::SEQ_INDEX + 1:
            writeSequencerData(value);
            return;
        case vga::DAC_PEL_MASK:
            pelMask_ = value;
            return;
        case vga::DAC_READ_INDEX:
        case vga::DAC_WRITE_INDEX:
            writeDacIndex(port, value);
            return;
        case vga::DAC_DATA:
            writeDacData(value);
            return;
        case vga::GC_INDEX:
            graphicsIndex_ = value & vga::GC_INDEX_BITS;
            return;
        case vga::GC_INDEX + 1:
            writeGraphicsData(value);
            return;
        case vga::EXT_INDEX:
            if (bankRegisterPresent_) extendedIndex_ = value;
            return;
        case vga::EXT_INDEX + 1:
            if (bankRegisterPresent_) writeExtendedData(value);
            return;
        case vga::VIDEO_ENABLE:
            return;  // always on
        default:
            break;
    }
    if (port == crtcIndexPort) {
        crtcIndex_ = value & vga::CRTC_INDEX_BITS;
    } else if (port == crtcIndexPort + 1) {
        writeCrtc(value);
    } else if (port == crtcIndexPort + vga::INPUT_STATUS_FROM_CRTC) {
        // Feature control: nothing to model.
    } else {
        ++counters.undecodedPortWrites;
    }
}

bool VgaModel::onPlanarPath() const {
    const uint8_t memoryMode = sequencer_[vga::SEQ_MEMORY_MODE];
    return (memoryMode & vga::MEMORY_CHAIN_4) == 0 && (memoryMode & vga::MEMORY_SEQUENTIAL) != 0 &&
           (graphics_[vga::GC_MODE] & vga::MODE_HOST_ODD_EVEN) == 0 &&
           (graphics_[vga::GC_MISC] & vga::MISC_CHAIN_ODD_EVEN) == 0;
}

void VgaModel::decodePlanarPath() {
    planarPath_ = onPlanarPath();
    decodeLimits();
}

// The fast paths take window offsets below these limits; everything else is counted there.
void VgaModel::decodeLimits() {
    const auto limit = [this](uint32_t bankOffset) {
        if (!planarPath_ || bankOffset >= PLANE_OFFSETS) return 0u;
        return std::min(windowSize_, PLANE_OFFSETS - bankOffset);
    };
    readLimit_ = limit(readBankOffset_);
    planarWriteLimit_ = limit(writeBankOffset_);
    writeLimit_ = writeLog_ != nullptr ? 0 : planarWriteLimit_;
}

// GR6: the memory map, which also decides whether the bank register applies.
void VgaModel::decodeWindow() {
    static constexpr uint32_t MAP_BASE[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
    static constexpr uint32_t MAP_SIZE[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    const int map =
        (graphics_[vga::GC_MISC] >> vga::MISC_MEMORY_MAP_SHIFT) & vga::MISC_MEMORY_MAP_BITS;
    windowBase_ = MAP_BASE[map];
    windowSize_ = MAP_SIZE[map];
    planarPath_ = onPlanarPath();
    decodeBank();
}

void VgaModel::decodeReadMode() {
    readShift_ = (graphics_[vga::GC_MODE] & vga::MODE_READ_1)
                     ? 32
                     : uint8_t(8 * (graphics_[vga::GC_READ_MAP_SELECT] & vga::READ_MAP_BITS));
}

void VgaModel::decodeStoreKind() {
    storeKind_ =
        uint8_t(writeMode_ * 4 + ((graphics_[vga::GC_DATA_ROTATE] >> vga::ROTATE_FUNCTION_SHIFT) &
                                  vga::ROTATE_FUNCTION_BITS));
}

// Set/Reset and its enable by write mode: where they replace the rotated byte.
void VgaModel::decodeWriteData() {
    const uint32_t setReset = expand(graphics_[vga::GC_SET_RESET]);
    const uint32_t enable = expand(graphics_[vga::GC_ENABLE_SET_RESET]);
    rotatedData_ = ~enable;
    constantData_ = writeMode_ == 3 ? setReset : setReset & enable;
}

void VgaModel::decodeBank() {
    // The bank register applies to the A0000 maps only.
    const bool banked = windowBase_ == 0xA0000;
    const uint8_t bank = extended_[vga::EXT_BANK];
    readBankOffset_ = banked ? (bank & vga::BANK_READ_BITS) * BANK_SIZE : 0;
    writeBankOffset_ = banked ? (bank >> vga::BANK_WRITE_SHIFT) * BANK_SIZE : 0;
    // A bank beyond the planes has a limit of 0: its pointer is never used.
    readPlanes_ = planes_ + (readBankOffset_ < PLANE_OFFSETS ? readBankOffset_ : 0);
    writePlanes_ = planes_ + (writeBankOffset_ < PLANE_OFFSETS ? writeBankOffset_ : 0);
    decodeLimits();
}

void VgaModel::writeAttribute(uint8_t value) {
    if (!attributeData_) {
        attributeIndex_ = value & vga::ATTR_INDEX_BITS;
        paletteSource_ = (value & vga::ATTR_PALETTE_SOURCE) != 0;
        attributeData_ = true;
        return;
    }
    attributeData_ = false;
    // The palette is locked while the adapter reads it for the picture.
    if (attributeIndex_ < vga::ATTR_MODE_CONTROL && paletteSource_) {
        ++counters.refusedPaletteWrites;
        return;
    }
    if (attributeIndex_ <= ATTR_LAST) attribute_[attributeIndex_] = value;
}

void VgaModel::writeCrtc(uint8_t value) {
    if (crtcIndex_ > CRTC_LAST) return;
    if ((crtc_[vga::CRTC_RETRACE_END] & vga::RETRACE_END_PROTECT) &&
        crtcIndex_ <= vga::CRTC_OVERFLOW) {
        uint8_t& overflow = crtc_[vga::CRTC_OVERFLOW];
        if (crtcIndex_ == vga::CRTC_OVERFLOW)
            overflow = uint8_t((overflow & ~vga::OVERFLOW_LINE_COMPARE_BIT_8) |
                               (value & vga::OVERFLOW_LINE_COMPARE_BIT_8));
        return;
    }
    crtc_[crtcIndex_] = value;
}

// Either index restarts the R, G, B sequence and sets which way 0x3C9 goes.
void VgaModel::writeDacIndex(uint16_t port, uint8_t value) {
    dacReading_ = port == vga::DAC_READ_INDEX;
    if (dacReading_) {
        dacReadIndex_ = value;
        dacReadComponent_ = 0;
    } else {
        dacWriteIndex_ = value;
        dacWriteComponent_ = 0;
    }
}

void VgaModel::writeDacData(uint8_t value) {
    dacPending_[dacWriteComponent_] = value & vga::DAC_COMPONENT_BITS;
    if (++dacWriteComponent_ < 3) return;
    for (int component = 0; component < 3; ++component)
        dac_[dacWriteIndex_][component] = dacPending_[component];
    dacWriteComponent_ = 0;
    ++dacWriteIndex_;
}

uint8_t VgaModel::readDacData() {
    const uint8_t value = dac_[dacReadIndex_][dacReadComponent_];
    if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        ++dacReadIndex_;
    }
    return value;
}

uint8_t VgaModel::readInputStatus() {
    // Toggled on every read, so retrace-polling loops end.
    inputStatus_ ^= STATUS_TOGGLE;
    attributeData_ = false;
    return inputStatus_;
}

uint8_t VgaModel::portRead(uint16_t port) {
    const uint16_t crtcIndexPort = crtcBase();
    switch (port) {
        case vga::ATTR_INDEX:
            return uint8_t(attributeIndex_ | (paletteSource_ ? vga::ATTR_PALETTE_SOURCE : 0));
        case vga::ATTR_DATA_READ:
            return attributeIndex_ <= ATTR_LAST ? attribute_[attributeIndex_] : 0;
        case vga::MISC_OUTPUT_READ:
            return misc_;
        case vga::SEQ_INDEX:
            return sequencerIndex_;
        case vga::SEQ_INDEX + 1:
            return sequencer_[sequencerIndex_];
        case vga::DAC_PEL_MASK:
            return pelMask_;
        case vga::DAC_READ_INDEX:
            return dacReading_ ? 0x03 : 0x00;  // DAC state
        case vga::DAC_WRITE_INDEX:
            return dacWriteIndex_;
        case vga::DAC_DATA:
            return readDacData();
        case vga::GC_INDEX:
            return graphicsIndex_;
        case vga::GC_INDEX + 1:
            return graphics_[graphicsIndex_];
        case vga::EXT_INDEX:
            return bankRegisterPresent_ ? extendedIndex_ : 0xFF;
        case vga::EXT_INDEX + 1:
            return bankRegisterPresent_ ? extended_[extendedIndex_] : 0xFF;
        default:
            break;
    }
    if (port == crtcIndexPort) return crtcIndex_;
    if (port == crtcIndexPort + 1) return crtcIndex_ <= CRTC_LAST ? crtc_[crtcIndex_] : 0xFF;
    if (port == crtcIndexPort + vga::INPUT_STATUS_FROM_CRTC) return readInputStatus();
    return 0xFF;  // the inactive CRTC block and unknown ports
}

}  // namespace sim
