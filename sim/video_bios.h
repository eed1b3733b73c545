// The bench's video BIOS (interrupt 10h): set mode, get mode, set one palette register.
#pragma once
#include <cstdint>

#include "sim/vga_model.h"

namespace sim {

class VideoBios {
public:
    // ram: the 1 MB real-mode memory, for the BIOS data area.
    VideoBios(VgaModel& vga, uint8_t* ram);

    void setMode(uint8_t al);       // AH = 00h; bit 7 keeps video memory
    uint8_t getMode() const;        // AH = 0Fh: AL
    uint8_t getColumns() const;     // AH = 0Fh: AH
    void setPaletteRegister(uint8_t index, uint8_t value);  // AX = 1000h, BL = index, BH = value

    uint64_t calls = 0;  // BIOS calls made, for traces

private:
    VgaModel& vga_;
    uint8_t* ram_;
};

}  // namespace sim
