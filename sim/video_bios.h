// The bench's video BIOS (interrupt 10h): set mode, get mode, set one palette register.
// It programs the adapter through its ports like the real one; its own port and memory
// traffic is left out of the model's counters and trace, which describe the driver. Like a
// PC's, it leaves the adapter in colour text mode 3 when it starts.
#pragma once
#include <cstdint>

#include "sim/vga_model.h"

namespace sim {

struct VideoMode;

class VideoBios {
   public:
    // ram: the 1 MB real-mode memory, for the BIOS data area. Sets POWER_ON_MODE (not
    // counted as a call).
    VideoBios(VgaModel& vga, uint8_t* ram);
    static constexpr uint8_t POWER_ON_MODE = 0x03;

    void setMode(uint8_t al);                               // AH = 00h; bit 7 keeps video memory
    uint8_t getMode() const;                                // AH = 0Fh: AL
    uint8_t getColumns() const;                             // AH = 0Fh: AH
    void setPaletteRegister(uint8_t index, uint8_t value);  // AX = 1000h, BL = index, BH = value

    uint64_t calls = 0;  // BIOS calls made, for traces
    // The palette call reads the attribute index first and writes it back after the value,
    // palette-address-source bit included, as some BIOSes do: an index left with the bit
    // clear keeps the picture blanked. Off: the call always turns the picture on.
    bool restoresAttributeIndex = false;

    // The modes this BIOS knows, by number (0x03, 0x07, 0x0E-0x12, 0x52, 0x55, 0x57); null
    // otherwise.
    static const VideoMode* findMode(uint8_t mode);

   private:
    void loadRegisters(const VideoMode& mode);
    void loadCrtc(const VideoMode& mode);
    void loadAttributes(const VideoMode& mode);
    void loadDac(const VideoMode& mode);
    void clearMemory(const VideoMode& mode);
    void writeDataArea(const VideoMode& mode, uint8_t al);
    uint16_t crtcBase() const;

    VgaModel& vga_;
    uint8_t* ram_;
};

// One mode as the BIOS sets it.
struct VideoMode {
    uint8_t number;
    int width;
    int height;  // picture lines
    uint8_t misc;
    uint8_t sequencer[5];  // SR00-04
    uint8_t crtc[25];      // CR00-CR18
    uint8_t graphics[9];   // GR00-08
    uint8_t modeControl;   // AR10
    uint8_t panning;       // AR13
    uint8_t palette[16];   // AR00-0F
    enum Dac : uint8_t { DAC_EGA, DAC_CGA, DAC_MONO } dac;
    uint8_t columns;
    uint8_t rows;
    uint8_t cellHeight;
    bool extended;  // both banks cleared by the mode set
    bool text;      // character cells in planes 0 and 1, addressed odd/even at B000 or B800
};

}  // namespace sim
