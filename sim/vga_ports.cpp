// The adapter's I/O ports: index/data pairs decoded into the memory pipeline's fields, the
// attribute controller's flip-flop, the DAC and Input Status 1.
#include "hw/vga_regs.h"
#include "sim/vga_model.h"

namespace sim {

namespace {
constexpr uint8_t CRTC_PROTECT = 0x80;  // CR11 bit 7: CR00-07 read-only
constexpr uint8_t CRTC_LINE_COMPARE_BIT8 = 0x10;
constexpr uint8_t CRTC_LAST = vga::CRTC_LINE_COMPARE;
constexpr uint8_t ATTR_LAST = vga::ATTR_COLOR_SELECT;
constexpr uint8_t STATUS_TOGGLE = 0x09;  // display inactive and vertical retrace
}  // namespace

void VgaModel::portWrite(uint16_t port, uint8_t value) {
    ++counters.portWrites;
    if (tracing_) trace_.push_back({port, value, false});
    writePortByte(port, value);
}

// Low byte to the port, high byte to the next one, as every index/data pair expects.
// On 0x3C0 that puts the high byte on 0x3C1, which is read-only here: a word OUT to the
// attribute controller writes only the index.
void VgaModel::portWriteWord(uint16_t port, uint16_t value) {
    ++counters.portWrites;
    if (tracing_) trace_.push_back({port, value, true});
    writePortByte(port, uint8_t(value));
    writePortByte(uint16_t(port + 1), uint8_t(value >> 8));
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
            sequencerIndex_ = value & 0x07;
            return;
        case vga::SEQ_INDEX + 1:
            sequencer_[sequencerIndex_] = value;
            decodeSequencer();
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
            graphicsIndex_ = value & 0x0F;
            return;
        case vga::GC_INDEX + 1:
            graphics_[graphicsIndex_] = value;
            decodeGraphics();
            return;
        case vga::EXT_INDEX:
            extendedIndex_ = value;
            return;
        case vga::EXT_INDEX + 1:
            extended_[extendedIndex_] = value;
            if (extendedIndex_ == vga::EXT_BANK) decodeBank();
            return;
        case 0x3C3:
            return;  // video subsystem enable: always on
        default:
            break;
    }
    if (port == crtcIndexPort) {
        crtcIndex_ = value & 0x1F;
    } else if (port == crtcIndexPort + 1) {
        writeCrtc(value);
    } else if (port == crtcIndexPort + 6) {
        // Feature control: nothing to model.
    } else {
        ++counters.undecodedPortWrites;
    }
}

void VgaModel::writeAttribute(uint8_t value) {
    if (!attributeData_) {
        attributeIndex_ = value & 0x1F;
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
    if ((crtc_[vga::CRTC_RETRACE_END] & CRTC_PROTECT) && crtcIndex_ <= vga::CRTC_OVERFLOW) {
        uint8_t& overflow = crtc_[vga::CRTC_OVERFLOW];
        if (crtcIndex_ == vga::CRTC_OVERFLOW)
            overflow =
                uint8_t((overflow & ~CRTC_LINE_COMPARE_BIT8) | (value & CRTC_LINE_COMPARE_BIT8));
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
    dacPending_[dacWriteComponent_] = value & 0x3F;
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
            return extendedIndex_;
        case vga::EXT_INDEX + 1:
            return extended_[extendedIndex_];
        default:
            break;
    }
    if (port == crtcIndexPort) return crtcIndex_;
    if (port == crtcIndexPort + 1) return crtcIndex_ <= CRTC_LAST ? crtc_[crtcIndex_] : 0xFF;
    if (port == crtcIndexPort + 6) return readInputStatus();
    return 0xFF;  // the inactive CRTC block and unknown ports
}

}  // namespace sim
