// The VGA's ports, register indices and bit values in one place, and one accessor per
// register block. Shared by the driver core and the bench's adapter model.
#pragma once
#include <cstdint>

#include "hw/hw.h"

namespace vga {

// Ports.
constexpr uint16_t ATTR_INDEX = 0x3C0;      // write: index, then data (flip-flop)
constexpr uint16_t ATTR_DATA_READ = 0x3C1;  // read: the selected attribute register
constexpr uint16_t MISC_OUTPUT_WRITE = 0x3C2;
constexpr uint16_t VIDEO_ENABLE = 0x3C3;  // the video subsystem enable
constexpr uint16_t SEQ_INDEX = 0x3C4;     // data at 0x3C5
constexpr uint16_t DAC_PEL_MASK = 0x3C6;
constexpr uint16_t DAC_READ_INDEX = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;
constexpr uint16_t MISC_OUTPUT_READ = 0x3CC;
constexpr uint16_t GC_INDEX = 0x3CE;           // data at 0x3CF
constexpr uint16_t CRTC_INDEX_MONO = 0x3B4;    // data at 0x3B5
constexpr uint16_t CRTC_INDEX_COLOR = 0x3D4;   // data at 0x3D5
constexpr uint16_t INPUT_STATUS_MONO = 0x3BA;  // read: resets the attribute flip-flop
constexpr uint16_t INPUT_STATUS_COLOR = 0x3DA;
constexpr uint16_t EXT_INDEX = 0x3DE;  // the adapter's extended registers, data at 0x3DF

// Misc Output bit 0: 1 puts the CRTC at 0x3D4 and Input Status 1 at 0x3DA, 0 at 0x3B4/0x3BA.
constexpr uint8_t MISC_COLOR_ADDRESSING = 0x01;
constexpr uint16_t INPUT_STATUS_FROM_CRTC = 6;  // Input Status 1 lies 6 above the CRTC index

// The index bits each block decodes.
constexpr uint8_t SEQ_INDEX_BITS = 0x07;
constexpr uint8_t GC_INDEX_BITS = 0x0F;
constexpr uint8_t CRTC_INDEX_BITS = 0x1F;
constexpr uint8_t ATTR_INDEX_BITS = 0x1F;

// Sequencer.
constexpr uint8_t SEQ_CLOCKING = 0x01;  // bit 5: screen off
constexpr uint8_t SEQ_SCREEN_OFF = 0x20;
constexpr uint8_t SEQ_MAP_MASK = 0x02;  // bits 0-3: planes that CPU writes store to
constexpr uint8_t SEQ_MEMORY_MODE = 0x04;
constexpr uint8_t MAP_MASK_ALL = 0x0F;
constexpr uint8_t MEMORY_SEQUENTIAL = 0x04;  // SR4 bit 2: odd/even addressing off
constexpr uint8_t MEMORY_CHAIN_4 = 0x08;     // SR4 bit 3

// Graphics controller.
constexpr uint8_t GC_SET_RESET = 0x00;
constexpr uint8_t GC_ENABLE_SET_RESET = 0x01;  // per plane: take Set/Reset instead of CPU data
constexpr uint8_t GC_COLOR_COMPARE = 0x02;
constexpr uint8_t GC_DATA_ROTATE = 0x03;  // bits 0-2 rotate count, bits 3-4 function
constexpr uint8_t GC_READ_MAP_SELECT = 0x04;
constexpr uint8_t GC_MODE = 0x05;  // bits 0-1 write mode, bit 3 read mode
constexpr uint8_t GC_MISC = 0x06;
constexpr uint8_t GC_COLOR_DONT_CARE = 0x07;  // 1 = plane takes part in the compare
constexpr uint8_t GC_BIT_MASK = 0x08;

constexpr uint8_t ROTATE_COUNT_BITS = 0x07;   // GR3 bits 0-2
constexpr uint8_t ROTATE_FUNCTION_SHIFT = 3;  // GR3 bits 3-4, as the values below
constexpr uint8_t ROTATE_FUNCTION_BITS = 0x03;
constexpr uint8_t READ_MAP_BITS = 0x03;  // GR4 bits 0-1
constexpr uint8_t ROTATE_REPLACE = 0x00;
constexpr uint8_t ROTATE_AND = 0x08;
constexpr uint8_t ROTATE_OR = 0x10;
constexpr uint8_t ROTATE_XOR = 0x18;

constexpr uint8_t MODE_WRITE_0 = 0x00;
constexpr uint8_t MODE_WRITE_1 = 0x01;  // store the latches
constexpr uint8_t MODE_WRITE_2 = 0x02;  // CPU bits 0-3 fill the planes
constexpr uint8_t MODE_WRITE_3 = 0x03;
constexpr uint8_t MODE_READ_1 = 0x08;  // colour compare
constexpr uint8_t MODE_WRITE_BITS = 0x03;
constexpr uint8_t MODE_HOST_ODD_EVEN = 0x10;   // GR5 bit 4
constexpr uint8_t MISC_CHAIN_ODD_EVEN = 0x02;  // GR6 bit 1
constexpr uint8_t MISC_MEMORY_MAP_SHIFT = 2;   // GR6 bits 2-3: A0000 128 KB, A0000, B0000, B8000
constexpr uint8_t MISC_MEMORY_MAP_BITS = 0x03;

// CRT controller.
constexpr uint8_t CRTC_OVERFLOW = 0x07;       // bit 1/6: last line bits 8/9; bit 4: compare bit 8
constexpr uint8_t CRTC_MAX_SCAN_LINE = 0x09;  // bit 7 double scan, bit 6 compare bit 9
constexpr uint8_t CRTC_START_HIGH = 0x0C;     // start of the picture, a plane offset
constexpr uint8_t CRTC_START_LOW = 0x0D;
constexpr uint8_t CRTC_RETRACE_END = 0x11;  // bit 7: CR00-07 write-protected
constexpr uint8_t CRTC_LAST_LINE = 0x12;    // vertical display end, lines - 1 (low 8 bits)
constexpr uint8_t CRTC_OFFSET = 0x13;       // words per line: 0x40 gives 128 bytes
constexpr uint8_t CRTC_MODE_CONTROL = 0x17;
constexpr uint8_t CRTC_LINE_COMPARE = 0x18;  // rows after it start again at offset 0

constexpr uint8_t RETRACE_END_PROTECT = 0x80;          // CR11 bit 7
constexpr uint8_t OVERFLOW_LINE_COMPARE_BIT_8 = 0x10;  // CR07 bit 4
constexpr uint8_t MAX_SCAN_LINE_COMPARE_BIT_9 = 0x40;  // CR09 bit 6
constexpr uint8_t MAX_SCAN_LINE_DOUBLE = 0x80;         // CR09 bit 7: every line shown twice
constexpr uint8_t MAX_SCAN_LINE_BITS = 0x1F;           // CR09 bits 0-4: scan lines per row - 1

// Attribute controller.
constexpr uint8_t ATTR_MODE_CONTROL = 0x10;
constexpr uint8_t ATTR_BORDER = 0x11;
constexpr uint8_t ATTR_PLANE_ENABLE = 0x12;       // bits 0-3: planes that reach the palette
constexpr uint8_t ATTR_PANNING = 0x13;            // pixels the picture moves left, 0-7
constexpr uint8_t ATTR_COLOR_SELECT = 0x14;       // DAC index bits 4-7
constexpr uint8_t ATTR_MODE_COLOR_SELECT = 0x80;  // AR10: AR14 bits 0-3 give DAC bits 4-7
constexpr uint8_t ATTR_PALETTE_SOURCE = 0x20;     // index bit: 0 blanks the picture
constexpr uint8_t ATTR_MODE_BLINK = 0x08;         // 1 = top attribute bit blinks
constexpr uint8_t ATTR_PALETTE_BITS = 0x3F;       // AR00-0F: a 6-bit DAC index
constexpr uint8_t ATTR_PLANE_BITS = 0x0F;         // AR12 bits 0-3
constexpr uint8_t COLOR_SELECT_LOW = 0x0F;        // AR14 bits 0-3: DAC bits 4-7 with AR10 bit 7
constexpr uint8_t COLOR_SELECT_HIGH = 0x0C;       // AR14 bits 2-3: DAC bits 6-7

// The DAC keeps 6 bits a component.
constexpr uint8_t DAC_COMPONENT_BITS = 0x3F;

// The adapter's bank register: write bank in bits 4-7, read bank in bits 0-3.
constexpr uint8_t EXT_BANK = 0x11;
constexpr uint8_t BANK_READ_BITS = 0x0F;
constexpr uint8_t BANK_WRITE_SHIFT = 4;

// One 16-bit write sets index and value together.
inline void writeSequencer(uint8_t index, uint8_t value) {
    hw::outw(SEQ_INDEX, uint16_t(index | value << 8));
}
inline void writeGraphics(uint8_t index, uint8_t value) {
    hw::outw(GC_INDEX, uint16_t(index | value << 8));
}
inline void writeBank(uint8_t value) { hw::outw(EXT_INDEX, uint16_t(EXT_BANK | value << 8)); }
// Whether the adapter has the bank register: its index port reads back what was written.
// Without it (most emulators) the port reads 0xFF, and the second bank is out of reach.
inline bool bankRegisterAnswers() {
    hw::outb(EXT_INDEX, EXT_BANK);
    return hw::inb(EXT_INDEX) == EXT_BANK;
}

// The CRTC answers only at the address Misc Output selects: 0x3D4 for colour addressing,
// 0x3B4 for the monochrome mode 0x0F. A write to the other address would be lost.
inline uint16_t crtcIndexPort() {
    return (hw::inb(MISC_OUTPUT_READ) & MISC_COLOR_ADDRESSING) ? CRTC_INDEX_COLOR : CRTC_INDEX_MONO;
}
inline void writeCrtc(uint8_t index, uint8_t value) {
    hw::outw(crtcIndexPort(), uint16_t(index | value << 8));
}

// Reading both status addresses resets the attribute flip-flop whichever addressing is
// active; the other address is not decoded.
inline void resetAttributeFlipFlop() {
    hw::inb(INPUT_STATUS_COLOR);
    hw::inb(INPUT_STATUS_MONO);
}
// The attribute index, written in the index state whatever the flip-flop held. Its
// palette-address-source bit decides whether the picture shows.
inline void writeAttributeIndex(uint8_t index) {
    resetAttributeFlipFlop();
    hw::outb(ATTR_INDEX, index);
}
// With the flip-flop at data (after writeAttributeIndex): read the selected register, or set
// it, which turns the flip-flop back to index. No 16-bit OUT here: its high byte would land on
// the read-only 0x3C1.
inline uint8_t readAttributeData() { return hw::inb(ATTR_DATA_READ); }
inline void writeAttributeData(uint8_t value) { hw::outb(ATTR_INDEX, value); }

}  // namespace vga
