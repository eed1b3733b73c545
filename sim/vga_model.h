// The bench's VGA-compatible adapter: four planes of 128 KB, latches, read and write modes,
// the bank register, sequencer, graphics controller, CRTC, attribute controller and DAC.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct VgaCounters {
    uint64_t portWrites = 0;   // byte writes to any port (a 16-bit OUT counts once)
    uint64_t videoReads = 0;   // CPU byte reads of the window
    uint64_t videoWrites = 0;  // CPU byte writes to the window
};

struct PortWrite {
    uint16_t port;
    uint16_t value;
    bool word;  // a 16-bit OUT
};

// The visible frame as pixel values (0-15) and the colour each value shows.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height, row-major
    uint8_t rgb[16][3] = {};      // 8-bit RGB per pixel value, through palette and DAC
};

class VgaModel {
public:
    VgaModel();
    void reset();

    // CPU access to linear addresses 0xA0000-0xBFFFF, decoded by GR6's memory map.
    uint8_t memoryRead(uint32_t linear);
    void memoryWrite(uint32_t linear, uint8_t value);

    uint8_t portRead(uint16_t port);
    void portWrite(uint16_t port, uint8_t value);
    void portWriteWord(uint16_t port, uint16_t value);

    // Side-effect-free views for tests and tools.
    uint8_t planeByte(int plane, uint32_t offset) const;  // offset 0-0x1FFFF
    void setPlaneByte(int plane, uint32_t offset, uint8_t value);
    uint8_t pixel(int x, int y) const;                    // 128-byte lines, whatever CR13 says
    uint8_t latch(int plane) const;
    uint8_t sequencer(uint8_t index) const;
    uint8_t graphics(uint8_t index) const;
    uint8_t crtc(uint8_t index) const;
    uint8_t attribute(uint8_t index) const;
    uint8_t bankRegister() const;
    bool attributeFlipFlopData() const;     // true: the next 0x3C0 write is data
    bool displayEnabled() const;            // palette address source set

    Frame visibleFrame() const;
    bool writePng(const std::string& path, std::string* error) const;

    VgaCounters counters;
    void setTrace(bool on);
    const std::vector<PortWrite>& trace() const;
    void clearTrace();

    // For the BIOS model: the mode's visible picture size in pixels and lines.
    void setPictureSize(int width, int height);

private:
    // Registers, latches and planes: the implementation's own layout (planes packed as one
    // 32-bit word per offset, registers decoded on write into what the pipeline needs).
    std::vector<uint32_t> planes_;
};

}  // namespace sim
