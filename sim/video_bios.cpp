// Interrupt 10h functions 00h, 0Fh and 10h/00h, programming the adapter through its ports.
#include "sim/video_bios.h"

#include "hw/vga_regs.h"

namespace sim {

namespace {

// BIOS data area.
constexpr uint32_t BDA_MODE = 0x449;
constexpr uint32_t BDA_COLUMNS = 0x44A;  // word
constexpr uint32_t BDA_PAGE = 0x462;
constexpr uint32_t BDA_CRTC_BASE = 0x463;  // word
constexpr uint32_t BDA_ROWS_MINUS_ONE = 0x484;
constexpr uint32_t BDA_CELL_HEIGHT = 0x485;  // word
constexpr uint32_t BDA_VIDEO_CONTROL = 0x487;
constexpr uint32_t BDA_VIDEO_SWITCHES = 0x489;
constexpr uint8_t KEEP_MEMORY = 0x80;  // AL bit 7, kept in BDA 0x487 bit 7
constexpr uint8_t NO_DAC_LOAD = 0x08;  // BDA 0x489 bit 3

// Text memory: 32 KB of cells at the mode's map, each a character (even address, plane 0)
// and an attribute (odd address, plane 1); a cleared cell is a space in light grey on black.
constexpr uint32_t TEXT_MEMORY_BYTES = 0x8000;
constexpr uint8_t BLANK_CHARACTER = 0x20;
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;

// The BIOS's own accesses are not the driver's: counters and trace are put back after.
class Unrecorded {
   public:
    explicit Unrecorded(VgaModel& vga) : vga_(vga), saved_(vga.counters), tracing_(vga.tracing()) {
        vga_.setTrace(false);
    }
    ~Unrecorded() {
        vga_.counters = saved_;
        vga_.setTrace(tracing_);
    }

   private:
    VgaModel& vga_;
    VgaCounters saved_;
    bool tracing_;
};

void dacColour(VideoMode::Dac table, int index, uint8_t rgb[3]) {
    const auto bit = [index](int n) { return (index >> n) & 1; };
    if (table == VideoMode::DAC_MONO) {
        static constexpr uint8_t GREY[3] = {0x00, 0x2A, 0x3F};
        rgb[0] = rgb[1] = rgb[2] = GREY[bit(3) + bit(4)];
        return;
    }
    if (table == VideoMode::DAC_CGA) {
        const uint8_t bright = bit(4) ? 0x15 : 0x00;
        rgb[0] = uint8_t(bit(2) * 0x2A + bright);
        rgb[1] = uint8_t(bit(1) * 0x2A + bright);
        rgb[2] = uint8_t(bit(0) * 0x2A + bright);
        if ((index & 0x17) == 0x06) rgb[1] = 0x15;  // brown, not dark yellow
        return;
    }
    rgb[0] = uint8_t(bit(2) * 0x2A + bit(5) * 0x15);
    rgb[1] = uint8_t(bit(1) * 0x2A + bit(4) * 0x15);
    rgb[2] = uint8_t(bit(0) * 0x2A + bit(3) * 0x15);
}

}  // namespace

VideoBios::VideoBios(VgaModel& vga, uint8_t* ram) : vga_(vga), ram_(ram) {
    setMode(POWER_ON_MODE);
    calls = 0;
}

uint16_t VideoBios::crtcBase() const {
    return uint16_t(ram_[BDA_CRTC_BASE] | ram_[BDA_CRTC_BASE + 1] << 8);
}

void VideoBios::setMode(uint8_t al) {
    ++calls;
    const VideoMode* mode = findMode(al & 0x7F);
    if (!mode) return;
    Unrecorded quiet(vga_);
    loadRegisters(*mode);
    if (!(al & KEEP_MEMORY)) clearMemory(*mode);
    vga_.portWrite(vga::ATTR_INDEX, vga::ATTR_PALETTE_SOURCE);
    vga_.portRead(uint16_t(
        (mode->misc & vga::MISC_COLOR_ADDRESSING ? vga::CRTC_INDEX_COLOR : vga::CRTC_INDEX_MONO) +
        vga::INPUT_STATUS_FROM_CRTC));
    writeDataArea(*mode, al);
    vga_.setPictureSize(mode->width, mode->height);
}

void VideoBios::loadRegisters(const VideoMode& mode) {
    vga_.portWrite(vga::MISC_OUTPUT_WRITE, mode.misc);
    for (uint8_t index = 0; index < 5; ++index)
        vga_.portWriteWord(vga::SEQ_INDEX, uint16_t(index | mode.sequencer[index] << 8));
    loadCrtc(mode);
    for (uint8_t index = 0; index < 9; ++index)
        vga_.portWriteWord(vga::GC_INDEX, uint16_t(index | mode.graphics[index] << 8));
    vga_.portWriteWord(vga::EXT_INDEX, uint16_t(vga::EXT_BANK));  // bank 0 for both
    loadAttributes(mode);
    if (!(ram_[BDA_VIDEO_SWITCHES] & NO_DAC_LOAD)) loadDac(mode);
}

void VideoBios::loadCrtc(const VideoMode& mode) {
    const uint16_t base =
        mode.misc & vga::MISC_COLOR_ADDRESSING ? vga::CRTC_INDEX_COLOR : vga::CRTC_INDEX_MONO;
    vga_.portWriteWord(base, vga::CRTC_RETRACE_END);  // lift the CR00-07 write protection first
    for (uint8_t index = 0; index < 25; ++index)
        vga_.portWriteWord(base, uint16_t(index | mode.crtc[index] << 8));
}

void VideoBios::loadAttributes(const VideoMode& mode) {
    const uint16_t status = uint16_t(
        (mode.misc & vga::MISC_COLOR_ADDRESSING ? vga::CRTC_INDEX_COLOR : vga::CRTC_INDEX_MONO) +
        6);
    vga_.portRead(status);
    const uint8_t values[0x15] = {mode.palette[0],
                                  mode.palette[1],
                                  mode.palette[2],
                                  mode.palette[3],
                                  mode.palette[4],
                                  mode.palette[5],
                                  mode.palette[6],
                                  mode.palette[7],
                                  mode.palette[8],
                                  mode.palette[9],
                                  mode.palette[10],
                                  mode.palette[11],
                                  mode.palette[12],
                                  mode.palette[13],
                                  mode.palette[14],
                                  mode.palette[15],
                                  mode.modeControl,
                                  0x00,
                                  0x0F,
                                  mode.panning,
                                  0x00};
    for (uint8_t index = 0; index < 0x15; ++index) {
        vga_.portWrite(vga::ATTR_INDEX, index);  // PAS clear: the picture is off meanwhile
        vga_.portWrite(vga::ATTR_INDEX, values[index]);
    }
}

void VideoBios::loadDac(const VideoMode& mode) {
    vga_.portWrite(vga::DAC_PEL_MASK, 0xFF);
    vga_.portWrite(vga::DAC_WRITE_INDEX, 0);
    for (int index = 0; index < 64; ++index) {
        uint8_t rgb[3];
        dacColour(mode.dac, index, rgb);
        for (uint8_t component : rgb) vga_.portWrite(vga::DAC_DATA, component);
    }
}

// Standard modes clear the 64 KB the window shows; the adapter's modes clear both banks; the
// text modes fill their text memory with blank cells.
void VideoBios::clearMemory(const VideoMode& mode) {
    if (mode.text) {
        for (uint32_t address = 0; address < TEXT_MEMORY_BYTES; address += 2) {
            vga_.setPlaneByte(0, address, BLANK_CHARACTER);
            vga_.setPlaneByte(1, address + 1, BLANK_ATTRIBUTE);
        }
        return;
    }
    const int banks = mode.extended ? 2 : 1;
    for (int bank = 0; bank < banks; ++bank) {
        vga_.portWriteWord(vga::EXT_INDEX, uint16_t(vga::EXT_BANK | (bank * 0x11) << 8));
        for (uint32_t offset = 0; offset < 0x10000; ++offset) vga_.memoryWrite(0xA0000 + offset, 0);
    }
    vga_.portWriteWord(vga::EXT_INDEX, uint16_t(vga::EXT_BANK));
}

void VideoBios::writeDataArea(const VideoMode& mode, uint8_t al) {
    const uint16_t base =
        mode.misc & vga::MISC_COLOR_ADDRESSING ? vga::CRTC_INDEX_COLOR : vga::CRTC_INDEX_MONO;
    ram_[BDA_MODE] = mode.number;
    ram_[BDA_COLUMNS] = mode.columns;
    ram_[BDA_COLUMNS + 1] = 0;
    ram_[BDA_PAGE] = 0;
    ram_[BDA_CRTC_BASE] = uint8_t(base);
    ram_[BDA_CRTC_BASE + 1] = uint8_t(base >> 8);
    ram_[BDA_ROWS_MINUS_ONE] = uint8_t(mode.rows - 1);
    ram_[BDA_CELL_HEIGHT] = mode.cellHeight;
    ram_[BDA_CELL_HEIGHT + 1] = 0;
    ram_[BDA_VIDEO_CONTROL] =
        uint8_t((ram_[BDA_VIDEO_CONTROL] & ~KEEP_MEMORY) | (al & KEEP_MEMORY));
}

uint8_t VideoBios::getMode() const {
    return uint8_t(ram_[BDA_MODE] | (ram_[BDA_VIDEO_CONTROL] & KEEP_MEMORY));
}

uint8_t VideoBios::getColumns() const { return ram_[BDA_COLUMNS]; }

// Index with PAS clear (the picture blanks), the value, then 0x20: the picture comes back on
// whatever the caller had, and the flip-flop is left in its data state. A BIOS that restores
// the index writes back the one it found instead of 0x20.
void VideoBios::setPaletteRegister(uint8_t index, uint8_t value) {
    ++calls;
    Unrecorded quiet(vga_);
    vga_.portRead(uint16_t(crtcBase() + vga::INPUT_STATUS_FROM_CRTC));
    const uint8_t last =
        restoresAttributeIndex ? vga_.portRead(vga::ATTR_INDEX) : vga::ATTR_PALETTE_SOURCE;
    vga_.portWrite(vga::ATTR_INDEX, uint8_t(index & vga::ATTR_INDEX_BITS));
    vga_.portWrite(vga::ATTR_INDEX, value);
    vga_.portWrite(vga::ATTR_INDEX, last);
}

}  // namespace sim
