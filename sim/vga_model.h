// The bench's VGA-compatible adapter: four planes of 128 KB, latches, read and write modes,
// the bank register, sequencer, graphics controller, CRTC, attribute controller and DAC.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hw/native/vga_model_memory.h"

namespace sim {

struct VideoWrite {
    uint32_t linear;
    uint8_t value;
    uint8_t bankRegister;  // at the time of the write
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
    bool blanked = false;         // PAS = 0 or screen off: every pixel 0, every colour black
};

// The memory side (memoryRead, memoryWrite, counters) is VgaMemory's.
class VgaModel : public VgaMemory {
   public:
    VgaModel();
    void reset();

    uint8_t portRead(uint16_t port);
    void portWrite(uint16_t port, uint8_t value);
    void portWriteWord(uint16_t port, uint16_t value);

    // Side-effect-free views for tests and tools.
    uint8_t planeByte(int plane, uint32_t offset) const;  // offset 0-0x1FFFF
    void setPlaneByte(int plane, uint32_t offset, uint8_t value);
    uint8_t pixel(int x, int y) const;  // 128-byte lines, whatever CR13 says
    uint8_t latch(int plane) const;
    uint8_t sequencer(uint8_t index) const;
    uint8_t graphics(uint8_t index) const;
    uint8_t crtc(uint8_t index) const;
    uint8_t attribute(uint8_t index) const;
    uint8_t bankRegister() const;
    bool attributeFlipFlopData() const;  // true: the next 0x3C0 write is data
    bool displayEnabled() const;         // palette address source set
    uint8_t miscOutput() const;
    uint8_t pelMask() const;
    uint8_t dacEntry(uint8_t index, int component) const;  // 6-bit R (0), G (1), B (2)
    uint16_t crtcBase() const;                             // 0x3D4 or 0x3B4, by Misc Output bit 0

    Frame visibleFrame() const;
    bool writePng(const std::string& path, std::string* error) const;

    void setTrace(bool on);
    bool tracing() const { return tracing_; }
    const std::vector<PortWrite>& trace() const;
    void clearTrace();
    // Every CPU write of the window appended to log (nullptr: none), for benchmarks that
    // replay a driver's stores. Logging takes the writes off the inline path.
    void setWriteLog(std::vector<VideoWrite>* log);

    // An adapter without the bank register, as most emulators give: 0x3DE/0x3DF read 0xFF
    // and ignore writes, so every access stays in bank 0. Kept across reset().
    void setBankRegisterPresent(bool present) { bankRegisterPresent_ = present; }
    bool bankRegisterPresent() const { return bankRegisterPresent_; }

    // For the BIOS model: the mode's visible picture size in pixels and lines.
    void setPictureSize(int width, int height);
    int pictureWidth() const { return pictureWidth_; }
    int pictureHeight() const { return pictureHeight_; }

   private:
    friend class VgaMemory;  // its slow write path logs
    bool logWrite(uint32_t window, uint8_t value);
    void decodeLimits();
    bool onPlanarPath() const;

    [[gnu::noinline, gnu::cold]] void recordPortWrite(uint16_t port, uint16_t value, bool word);
    void writePortByte(uint16_t port, uint8_t value);
    void writeAttribute(uint8_t value);
    void writeCrtc(uint8_t value);
    void writeDacIndex(uint16_t port, uint8_t value);
    void writeDacData(uint8_t value);
    uint8_t readInputStatus();
    uint8_t readDacData();
    void writeSequencerData(uint8_t value);
    void writeGraphicsData(uint8_t value);
    void writeExtendedData(uint8_t value);
    void decodePlanarPath();
    void decodeWindow();
    void decodeWriteData();
    void decodeStoreKind();
    void decodeReadMode();
    void decodeBank();
    uint32_t scanOffset(int row) const;
    void frameColours(Frame& frame) const;

    std::vector<PlaneWord> planeWords_;  // planes_ points here

    uint8_t sequencer_[8] = {};
    uint8_t graphics_[16] = {};
    uint8_t crtc_[32] = {};
    uint8_t attribute_[32] = {};
    uint8_t extended_[256] = {};
    uint8_t dac_[256][3] = {};
    uint8_t misc_ = 0;
    uint8_t sequencerIndex_ = 0;
    uint8_t graphicsIndex_ = 0;
    uint8_t crtcIndex_ = 0;
    uint8_t extendedIndex_ = 0;
    bool bankRegisterPresent_ = true;
    uint8_t attributeIndex_ = 0;
    bool paletteSource_ = false;
    bool attributeData_ = false;
    uint8_t inputStatus_ = 0;
    uint8_t pelMask_ = 0xFF;
    uint8_t dacWriteIndex_ = 0;
    uint8_t dacReadIndex_ = 0;
    uint8_t dacWriteComponent_ = 0;
    uint8_t dacReadComponent_ = 0;
    uint8_t dacPending_[3] = {};
    bool dacReading_ = false;

    bool planarPath_ = true;
    uint32_t planarWriteLimit_ = 0;  // writeLimit_ when no log is kept
    std::vector<VideoWrite>* writeLog_ = nullptr;

    int pictureWidth_ = 640;
    int pictureHeight_ = 480;
    bool tracing_ = false;
    std::vector<PortWrite> trace_;
};

}  // namespace sim
