// The model against a plain per-plane, per-bit reading of the register rules, over a long
// seeded stream of register writes, reads and writes through both banks.
#include <random>

#include "tests/sim/vga_test_fixture.h"

namespace test {
namespace {

// One plane byte at a time, one bit at a time where the rule is stated per bit.
class PlanarOracle {
   public:
    // GR0 to GR8 as the fixture's mode 0x12 leaves them. The oracle has to start in the model's
    // state, or the first steps would already differ.
    uint8_t graphics[9] = {0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
    uint8_t mapMask = 0x0F;
    // The low nibble is the read bank and the high nibble the write bank.
    uint8_t bank = 0;
    std::vector<uint8_t> planes[4];
    uint8_t latches[4] = {};

    PlanarOracle() {
        // 128 KB per plane, the two 64 KB banks that the test selects.
        for (auto& plane : planes) plane.assign(0x20000, 0);
    }

    uint8_t read(uint32_t window) {
        const uint32_t offset = window + 0x10000u * (bank & 0x0F);
        // A read loads all four latches in both read modes, before the result is worked out; later
        // writes depend on this.
        for (int p = 0; p < 4; ++p) latches[p] = planes[p][offset];
        if (!(graphics[5] & 0x08)) return latches[graphics[4] & 3];
        uint8_t result = 0;
        for (int bit = 0; bit < 8; ++bit) {
            // Starting from true means that GR7 = 0 compares no plane and the read gives 0xFF.
            bool equal = true;
            for (int p = 0; p < 4; ++p)
                if ((graphics[7] >> p) & 1)
                    equal = equal && ((latches[p] >> bit) & 1) == ((graphics[2] >> p) & 1);
            if (equal) result = uint8_t(result | 1 << bit);
        }
        return result;
    }

    void write(uint32_t window, uint8_t data) {
        const uint32_t offset = window + 0x10000u * (bank >> 4);
        const int count = graphics[3] & 7;
        // The shifts work on int and the cast drops the overflow. Data 0x12 with count 4 gives
        // 0x01 | 0x120, cut to 0x21; count 0 gives the data back.
        const uint8_t rotated = uint8_t((data >> count) | (data << (8 - count)));
        const int mode = graphics[5] & 3;
        for (int p = 0; p < 4; ++p) {
            if (!((mapMask >> p) & 1)) continue;
            const uint8_t fill = (graphics[0] >> p) & 1 ? 0xFF : 0x00;
            // Mode 1 stores the latch as it is, skipping the function and the bit mask.
            if (mode == 1) {
                planes[p][offset] = latches[p];
                continue;
            }
            // Mode 0 takes the set/reset fill only where GR1 enables the plane. Mode 2 expands one
            // data bit per plane, and mode 3 uses the fill whatever GR1 says.
            uint8_t x = mode == 0   ? ((graphics[1] >> p) & 1 ? fill : rotated)
                        : mode == 2 ? uint8_t((data >> p) & 1 ? 0xFF : 0x00)
                                    : fill;
            switch ((graphics[3] >> 3) & 3) {
                case 1:
                    x &= latches[p];
                    break;
                case 2:
                    x |= latches[p];
                    break;
                case 3:
                    x ^= latches[p];
                    break;
                default:
                    break;
            }
            // In mode 3 the rotated data narrows the bit mask instead of supplying pixels.
            const uint8_t mask = mode == 3 ? uint8_t(graphics[8] & rotated) : graphics[8];
            // Bits outside the mask come from the latches, not from the byte already in memory.
            planes[p][offset] = uint8_t((x & mask) | (latches[p] & ~mask));
        }
    }
};

TEST_F(VgaTest, AgreesWithThePerBitRulesOverARandomStream) {
    // A fixed seed makes the stream repeatable, so the step number in a failure message is enough
    // to reach the same state again.
    const uint32_t seed = 20240601;
    std::mt19937 random(seed);
    PlanarOracle oracle;
    for (int step = 0; step < 200000; ++step) {
        // The three draws are separate statements, which fixes their order. Of 16 choices, 5 write
        // graphics registers, 1 the map mask, 1 the bank, 4 read and 5 write memory.
        const uint32_t choice = random() % 16;
        const uint32_t window = random() % 0x10000;
        const uint8_t value = uint8_t(random());
        if (choice < 5) {
            // GR0-GR5, GR7 and GR8 with junk upper bits; GR5 keeps host odd/even off.
            static constexpr uint8_t INDICES[] = {0, 1, 2, 3, 4, 5, 7, 8};
            const uint8_t index = INDICES[random() % 8];
            // 0x0B keeps the write mode in bits 0-1 and the read mode in bit 3.
            const uint8_t written = index == 5 ? uint8_t(value & 0x0B) : value;
            graphics(index, written);
            oracle.graphics[index] = written;
        } else if (choice == 5) {
            sequencer(vga::SEQ_MAP_MASK, value);
            oracle.mapMask = value & 0x0F;
        } else if (choice == 6) {
            static constexpr uint8_t BANKS[] = {0x00, 0x01, 0x10, 0x11};
            oracle.bank = BANKS[value & 3];
            bank(oracle.bank);
        } else if (choice < 11) {
            const uint8_t got = vga.memoryRead(WINDOW + window);
            ASSERT_EQ(got, oracle.read(window)) << "seed " << seed << " step " << step;
        } else {
            vga.memoryWrite(WINDOW + window, value);
            oracle.write(window, value);
        }
        // Checked after each step, not only after reads, so a write that disturbs a latch is
        // caught where it happens.
        for (int p = 0; p < 4; ++p)
            ASSERT_EQ(vga.latch(p), oracle.latches[p]) << "seed " << seed << " step " << step;
        // Comparing both banks of four planes is slow, so it runs at every 20000th step and at the
        // last one.
        if (step % 20000 != 0 && step != 199999) continue;
        for (int p = 0; p < 4; ++p) {
            for (uint32_t offset = 0; offset < 0x20000; ++offset) {
                ASSERT_EQ(vga.planeByte(p, offset), oracle.planes[p][offset])
                    << "plane " << p << " offset " << offset << " step " << step;
            }
        }
    }
    EXPECT_EQ(vga.counters.bankFaults, 0u);
}

}  // namespace
}  // namespace test
