// The bench's VGA-compatible adapter: four planes of 128 KB, latches, read and write modes,
// the bank register, sequencer, graphics controller, CRTC, attribute controller and DAC.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Expansion tables of the write pipeline: four bits to a word with 0xFF in the bytes of the
// set bits, and each byte rotated right by 0-7 then copied to all four bytes.
struct VgaTables {
    uint32_t planes[16];
    uint32_t rotated[8][256];
    constexpr VgaTables() : planes(), rotated() {
        for (int bits = 0; bits < 16; ++bits)
            for (int plane = 0; plane < 4; ++plane)
                if (bits & (1 << plane)) planes[bits] |= 0xFFu << (8 * plane);
        for (int count = 0; count < 8; ++count)
            for (int value = 0; value < 256; ++value)
                rotated[count][value] =
                    uint8_t(value >> count | value << (8 - count)) * 0x01010101u;
    }
};
inline constexpr VgaTables VGA_TABLES{};

struct VgaCounters {
    uint64_t portWrites = 0;   // byte writes to any port (a 16-bit OUT counts once)
    uint64_t videoReads = 0;   // CPU byte reads of the window
    uint64_t videoWrites = 0;  // CPU byte writes to the window
    // Accesses the adapter refuses; a correct driver leaves all of these at zero.
    uint64_t bankFaults = 0;            // window access through a bank >= 2 (dropped, 0xFF)
    uint64_t refusedPaletteWrites = 0;  // AR00-0F written while the picture is on (PAS = 1)
    uint64_t undecodedPortWrites = 0;   // inactive CRTC block, 0x3C1, unknown ports
    uint64_t unsupportedAccesses = 0;   // window access outside the planar 16-colour path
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

class VgaModel {
   public:
    VgaModel();
    void reset();

    // CPU access to linear addresses 0xA0000-0xBFFFF, decoded by GR6's memory map. Inline:
    // the bench's every video access comes here; anything unusual leaves for the slow path.
    uint8_t memoryRead(uint32_t linear) {
        ++counters.videoReads;
        const uint32_t window = linear - windowBase_;
        if (window >= readLimit_) return memoryReadSlow(window);
        latches_ = planes_[window + readBankOffset_].bits;
        return readLatches();
    }
    void memoryWrite(uint32_t linear, uint8_t value) {
        ++counters.videoWrites;
        const uint32_t window = linear - windowBase_;
        if (window >= writeLimit_) return memoryWriteSlow(window, value);
        store_(*this, window + writeBankOffset_, value);
    }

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

    VgaCounters counters;
    void setTrace(bool on);
    bool tracing() const { return tracing_; }
    const std::vector<PortWrite>& trace() const;
    void clearTrace();

    // For the BIOS model: the mode's visible picture size in pixels and lines.
    void setPictureSize(int width, int height);
    int pictureWidth() const { return pictureWidth_; }
    int pictureHeight() const { return pictureHeight_; }

   private:
    uint8_t memoryReadSlow(uint32_t window);
    void memoryWriteSlow(uint32_t window, uint8_t value);
    void decodeLimits();

    uint8_t readLatches() const {
        if (!readCompare_) return uint8_t(latches_ >> readMapShift_);
        // Colour compare: a bit is 1 where every compared plane matches Colour Compare.
        uint32_t differ = (latches_ ^ colourCompare_) & colourCare_;
        differ |= differ >> 16;
        differ |= differ >> 8;
        return uint8_t(~differ);
    }

    // The write pipeline for one write mode and function, chosen when GR3 or GR5 is written.
    using StoreFunction = void (*)(VgaModel& vga, uint32_t offset, uint8_t value);
    template <int WriteMode, int Function>
    static void storePlanes(VgaModel& vga, uint32_t offset, uint8_t value);

    void writePortByte(uint16_t port, uint8_t value);
    void writeAttribute(uint8_t value);
    void writeCrtc(uint8_t value);
    void writeDacIndex(uint16_t port, uint8_t value);
    void writeDacData(uint8_t value);
    uint8_t readInputStatus();
    uint8_t readDacData();
    void decodeSequencer();
    void decodeGraphics();
    void decodeWriteMode();
    void decodeBank();
    uint32_t scanOffset(int row) const;
    void frameColours(Frame& frame) const;

    // Planes packed as one 32-bit word per offset: byte p is plane p. A type of its own, so
    // the compiler knows a store to the planes leaves the decoded registers alone.
    struct PlaneWord {
        uint32_t bits;
    };
    std::vector<PlaneWord> planes_;
    uint32_t latches_ = 0;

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

    // What the memory pipeline needs, decoded when its registers are written.
    uint32_t windowBase_ = 0xA0000;
    uint32_t windowSize_ = 0x20000;
    uint32_t readLimit_ = 0;  // window offsets below these take the fast path
    uint32_t writeLimit_ = 0;
    uint32_t readBankOffset_ = 0;
    uint32_t writeBankOffset_ = 0;
    bool readCompare_ = false;
    uint8_t readMapShift_ = 0;
    bool planarPath_ = true;
    const uint32_t* rotatedWords_ = VGA_TABLES.rotated[0];  // by GR3's rotate count
    uint32_t rotatedData_ = 0;                              // planes without Enable Set/Reset
    uint32_t constantData_ = 0;  // Set/Reset where it applies: enabled planes (mode 0), all (3)
    StoreFunction store_ = nullptr;
    uint32_t colourCompare_ = 0;  // GR2 expanded
    uint32_t colourCare_ = 0;     // GR7 expanded
    uint32_t bitMask_ = 0;        // GR8 in all four bytes
    uint32_t mapMask_ = 0;        // SR2 expanded

    int pictureWidth_ = 640;
    int pictureHeight_ = 480;
    bool tracing_ = false;
    std::vector<PortWrite> trace_;
};

}  // namespace sim
