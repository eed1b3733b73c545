// Writes a seeded stream of adapter operations in the `vgacell vga replay` script form, for
// replaying the same stream on the bench's model and on an adapter under DOS and comparing
// what the reads return and what the planes hold afterwards.
//
//   vgacell_vga_stream SEED COUNT > ops.txt
//
// The stream stays inside what a standard VGA defines the same way everywhere: the planar
// path at A000 (GR5 bits 2 and 4-7 and GR6 are never changed), the standard planar modes, no
// bank register. Input Status is read to reset the attribute flip-flop, but its value follows
// the beam: a comparison must leave those values out.
// Registers get junk in their undefined bits, which must not act; a register is read back
// only while its undefined bits are clear, as adapters differ in what they return for them.
// Window offsets favour one small area, so reads, latches and writes meet often.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// splitmix64: a fixed generator, so a seed names the same stream on every machine.
class Random {
   public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint32_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 32);
    }
    uint32_t below(uint32_t limit) { return next() % limit; }
    uint8_t byte() { return uint8_t(next()); }

   private:
    uint64_t state_;
};

constexpr uint8_t STANDARD_MODES[] = {0x0E, 0x0F, 0x10, 0x11, 0x12};
constexpr uint32_t MODE_COUNT = sizeof STANDARD_MODES;

// Graphics controller registers the stream programs, with the bits that are theirs.
// GR5 gets no junk: its bits 4-6 would leave the planar path.
struct GraphicsRegister {
    uint8_t index;
    uint8_t definedBits;
    bool takesJunk;
};
constexpr GraphicsRegister GRAPHICS[] = {
    {0, 0x0F, true},   // Set/Reset
    {1, 0x0F, true},   // Enable Set/Reset
    {2, 0x0F, true},   // Colour Compare
    {3, 0x1F, true},   // rotate and function
    {4, 0x03, true},   // Read Map Select
    {5, 0x0B, false},  // write mode, read mode
    {7, 0x0F, true},   // Colour Don't Care
    {8, 0xFF, false},  // Bit Mask
};
constexpr uint32_t GRAPHICS_COUNT = sizeof GRAPHICS / sizeof GRAPHICS[0];

class Stream {
   public:
    explicit Stream(uint64_t seed) : random_(seed) {}

    void write(long count) {
        setMode(false);
        for (long i = 0; i < count; ++i) step();
        // A last look at every plane's first bytes through read mode 0.
        std::printf("outw 0x3ce 0x0005\n");
        for (int plane = 0; plane < 4; ++plane) {
            std::printf("outw 0x3ce 0x%02x04\n", plane);
            for (int offset = 0; offset < 16; ++offset) std::printf("rb a000:%04x\n", offset);
        }
    }

   private:
    uint16_t offset() {
        // Mostly the first 1 KB, where operations meet; sometimes anywhere in the window.
        return uint16_t(random_.below(8) != 0 ? random_.below(0x400) : random_.below(0x10000));
    }

    // A mode set leaves every register clean.
    void setMode(bool allowKeep) {
        const uint8_t mode = STANDARD_MODES[random_.below(MODE_COUNT)];
        const bool keep = allowKeep && random_.below(2) == 0;
        std::printf("bios setmode 0x%02x\n", mode | (keep ? 0x80 : 0));
        mode_ = mode;
        for (bool& junk : graphicsJunk_) junk = false;
        mapMaskJunk_ = false;
        readState(mode);
    }

    // What the mode set left: the graphics controller, the sequencer, Misc Output, the PEL
    // mask, the CRTC at the mode's address and the attribute registers (each index written
    // with Palette Address Source set, so the picture stays on). Left out: the sequencer's reset
    // register (not every adapter model keeps it), its memory mode (BIOSes differ in bit 2) and,
    // after mode 0x11, CR17 (BIOSes differ in bit 5, which acts only in word mode).
    void readState(uint8_t mode) {
        const unsigned crtcPort = mode == 0x0F ? 0x3B4 : 0x3D4;
        for (int index = 0; index <= 8; ++index) std::printf("outb 0x3ce %d\ninb 0x3cf\n", index);
        for (int index = 1; index <= 3; ++index) std::printf("outb 0x3c4 %d\ninb 0x3c5\n", index);
        std::printf("inb 0x3cc\ninb 0x3c6\n");
        for (int index = 0; index <= 0x18; ++index)
            if (index != 0x17 || mode != 0x11)
                std::printf("outb 0x%x %d\ninb 0x%x\n", crtcPort, index, crtcPort + 1);
        for (int index = 0; index <= 0x14; ++index)
            std::printf("inb 0x%x\noutb 0x3c0 0x%02x\ninb 0x3c1\n", crtcPort + 6, index | 0x20);
    }

    void graphicsWrite() {
        const uint32_t which = random_.below(GRAPHICS_COUNT);
        const GraphicsRegister& reg = GRAPHICS[which];
        uint8_t value = random_.byte();
        const bool junk = reg.takesJunk && random_.below(4) == 0 && (value & ~reg.definedBits);
        if (!junk) value &= reg.definedBits;
        graphicsJunk_[which] = junk;
        if (random_.below(2) == 0) {
            std::printf("outw 0x3ce 0x%02x%02x\n", value, reg.index);
        } else {
            std::printf("outb 0x3ce 0x%02x\noutb 0x3cf 0x%02x\n", reg.index, value);
        }
        if (!junk && random_.below(8) == 0) std::printf("inb 0x3cf\n");
    }

    void mapMaskWrite() {
        uint8_t value = random_.byte();
        mapMaskJunk_ = random_.below(4) == 0 && (value & 0xF0);
        if (!mapMaskJunk_) value &= 0x0F;
        std::printf("outw 0x3c4 0x%02x02\n", value);
        if (!mapMaskJunk_ && random_.below(8) == 0) std::printf("inb 0x3c5\n");
    }

    // The attribute controller: the flip-flop reset through Input Status at the mode's
    // address, an index with or without Palette Address Source (a byte or a word OUT), then
    // a data write (refused for AR00-0F while the source bit is set) or the registers read back.
    void attribute() {
        struct AttributeRegister {
            uint8_t index;
            uint8_t definedBits;
        };
        static constexpr AttributeRegister REGISTERS[] = {{0x00, 0x3F}, {0x05, 0x3F}, {0x0F, 0x3F},
                                                          {0x11, 0xFF}, {0x13, 0x0F}, {0x14, 0x0F}};
        const AttributeRegister& reg =
            REGISTERS[random_.below(sizeof REGISTERS / sizeof REGISTERS[0])];
        std::printf("inb 0x%x\n", mode_ == 0x0F ? 0x3BA : 0x3DA);
        const uint8_t index = uint8_t(reg.index | (random_.below(4) != 0 ? 0x20 : 0));
        // A word OUT puts its high byte on 0x3C1, which takes no writes: the index alone.
        if (random_.below(4) == 0)
            std::printf("outw 0x3c0 0x%02x%02x\n", random_.byte(), index);
        else
            std::printf("outb 0x3c0 0x%02x\n", index);
        if (random_.below(2) == 0)
            std::printf("outb 0x3c0 0x%02x\n", random_.byte() & reg.definedBits);
        else
            std::printf("inb 0x3c1\ninb 0x3c0\n");
    }

    void dacRoundTrip() {
        const uint8_t index = random_.byte();
        std::printf("outb 0x3c8 0x%02x\n", index);
        for (int component = 0; component < 3; ++component)
            std::printf("outb 0x3c9 0x%02x\n", random_.byte() & 0x3F);
        std::printf("outb 0x3c7 0x%02x\n", index);
        for (int component = 0; component < 3; ++component) std::printf("inb 0x3c9\n");
    }

    void step() {
        const uint32_t pick = random_.below(100);
        if (pick < 30) {
            std::printf("wb a000:%04x 0x%02x\n", offset(), random_.byte());
        } else if (pick < 55) {
            std::printf("rb a000:%04x\n", offset());
        } else if (pick < 85) {
            graphicsWrite();
        } else if (pick < 95) {
            mapMaskWrite();
        } else if (pick < 96) {
            dacRoundTrip();
        } else if (pick < 97) {
            attribute();
        } else if (pick < 98) {
            std::printf("bios palette 0x%02x 0x%02x\n", random_.below(16), random_.byte() & 0x3F);
        } else if (pick < 99) {
            std::printf("bios getmode\n");
        } else if (random_.below(10) == 0) {
            setMode(true);
        }
    }

    Random random_;
    bool graphicsJunk_[GRAPHICS_COUNT] = {};
    bool mapMaskJunk_ = false;
    uint8_t mode_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vgacell_vga_stream SEED COUNT\n", stderr);
        return 2;
    }
    const uint64_t seed = std::strtoull(argv[1], nullptr, 0);
    const long count = std::strtol(argv[2], nullptr, 0);
    if (count <= 0) {
        std::fputs("vgacell_vga_stream: COUNT must be positive\n", stderr);
        return 2;
    }
    Stream(seed).write(count);
    return 0;
}
