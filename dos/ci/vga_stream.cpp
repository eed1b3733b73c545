// Writes a seeded stream of adapter operations in the `vgacell vga replay` script form, for
// replaying the same stream on the bench's model and on an adapter under DOS and comparing
// what the reads return and what the planes hold afterwards.
//
//   vgacell_vga_stream SEED COUNT > ops.txt
//
// The stream stays inside what a standard VGA defines the same way everywhere: the planar
// path at A000 (GR5 bits 4-6 and GR6 are never changed), defined register bits only where a
// register is read back, no bank register, no Input Status or attribute reads (their values
// depend on the beam and on the flip-flop), and the standard 16-colour modes 0x0E, 0x10 and
// 0x12. Window offsets favour one small area, so reads, latches and writes meet often.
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

constexpr uint8_t STANDARD_MODES[] = {0x0E, 0x10, 0x12};

// Graphics controller registers the stream programs, with the bits that are theirs.
// GR5 keeps bits 4-6 at zero (no odd/even, no shift modes); GR6 is left as the mode set it.
struct GraphicsRegister {
    uint8_t index;
    uint8_t definedBits;
};
constexpr GraphicsRegister GRAPHICS[] = {
    {0, 0x0F},  // Set/Reset
    {1, 0x0F},  // Enable Set/Reset
    {2, 0x0F},  // Colour Compare
    {3, 0x1F},  // rotate and function
    {4, 0x03},  // Read Map Select
    {5, 0x0B},  // write mode, read mode
    {7, 0x0F},  // Colour Don't Care
    {8, 0xFF},  // Bit Mask
};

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

    void setMode(bool allowKeep) {
        const uint8_t mode = STANDARD_MODES[random_.below(3)];
        const bool keep = allowKeep && random_.below(2) == 0;
        std::printf("bios setmode 0x%02x\n", mode | (keep ? 0x80 : 0));
    }

    void graphicsWrite() {
        const GraphicsRegister& reg = GRAPHICS[random_.below(sizeof GRAPHICS / sizeof GRAPHICS[0])];
        const uint8_t value = uint8_t(random_.byte() & reg.definedBits);
        if (random_.below(2) == 0) {
            std::printf("outw 0x3ce 0x%02x%02x\n", value, reg.index);
        } else {
            std::printf("outb 0x3ce 0x%02x\noutb 0x3cf 0x%02x\n", reg.index, value);
        }
        if (random_.below(8) == 0) std::printf("inb 0x3cf\n");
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
            std::printf("outw 0x3c4 0x%02x02\n", random_.below(16));
            if (random_.below(8) == 0) std::printf("inb 0x3c5\n");
        } else if (pick < 97) {
            dacRoundTrip();
        } else if (pick < 98) {
            std::printf("bios palette 0x%02x 0x%02x\n", random_.below(16), random_.byte() & 0x3F);
        } else if (pick < 99) {
            std::printf("bios getmode\n");
        } else if (random_.below(10) == 0) {
            setMode(true);
        }
    }

    Random random_;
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
