// The adapter's video memory as the CPU reaches it: four planes packed in one 32-bit word per
// offset, the latches, and the read and write pipelines with what they need decoded from the
// registers when those are written. Freestanding (no hosted header), because the native hw
// backend inlines these paths into the driver core's own loops.
#pragma once
#include <cstdint>

namespace sim {

// The expansion table of the pipeline: four bits to a word with 0xFF in the bytes of the
// set bits (Set/Reset, its enable, Map Mask, Colour Compare, write mode 2's nibble).
struct VgaTables {
    uint32_t planes[16];
    constexpr VgaTables() : planes() {
        for (int bits = 0; bits < 16; ++bits)
            for (int plane = 0; plane < 4; ++plane)
                if (bits & (1 << plane)) planes[bits] |= 0xFFu << (8 * plane);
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

class VgaMemory {
   public:
    // CPU access to linear addresses 0xA0000-0xBFFFF, decoded by GR6's memory map. Inline:
    // the bench's every video access comes here; anything unusual leaves for the slow path.
    [[gnu::always_inline]] uint8_t memoryRead(uint32_t linear) {
        ++counters.videoReads;
        const uint32_t window = linear - windowBase_;
        if (window >= readLimit_) [[unlikely]]
            return memoryReadSlow(window);
        latches_ = readPlanes_[window].bits;
        return readLatches();
    }
    [[gnu::always_inline]] void memoryWrite(uint32_t linear, uint8_t value) {
        ++counters.videoWrites;
        const uint32_t window = linear - windowBase_;
        if (window >= writeLimit_) [[unlikely]]
            return memoryWriteSlow(window, value);
        storePlanes(writePlanes_[window], value);
    }

    // memoryWrite with only write mode 0 (the text painters') inline and the other modes
    // behind a direct call: for callers that inline the store many times over.
    [[gnu::always_inline]] void memoryWriteModeZeroInline(uint32_t linear, uint8_t value) {
        if ((storeKind_ & 0x0C) != 0) [[unlikely]]
            return memoryWriteOutOfLine(linear, value);
        ++counters.videoWrites;
        const uint32_t window = linear - windowBase_;
        if (window >= writeLimit_) [[unlikely]]
            return memoryWriteSlow(window, value);
        storeWithFunction<0>(writePlanes_[window], value);
    }
    void memoryWriteOutOfLine(uint32_t linear, uint8_t value);

    VgaCounters counters;

   protected:
    // Planes packed as one 32-bit word per offset: byte p is plane p. A type of its own, so
    // the compiler knows a store to the planes leaves the decoded registers alone.
    struct PlaneWord {
        uint32_t bits;
    };

    VgaMemory() = default;
    ~VgaMemory() = default;
    VgaMemory(const VgaMemory&) = delete;
    VgaMemory& operator=(const VgaMemory&) = delete;

    uint8_t memoryReadSlow(uint32_t window);
    void memoryWriteSlow(uint32_t window, uint8_t value);

    uint8_t readLatches() const {
        if (readShift_ < 32) return uint8_t(latches_ >> readShift_);
        // Colour compare: a bit is 1 where every compared plane matches Colour Compare.
        uint32_t differ = (latches_ ^ colourCompare_) & colourCare_;
        differ |= differ >> 16;
        differ |= differ >> 8;
        return uint8_t(~differ);
    }

    // The CPU byte rotated right by GR3's count, in all four bytes.
    uint32_t rotated(uint8_t value) const {
        const unsigned count = rotateCount_;
        return uint8_t(value >> count | value << ((8 - count) & 7)) * 0x01010101u;
    }

    // Data by write mode (rotated byte or Set/Reset per plane, the low nibble, Set/Reset), the
    // function with the latches, Bit Mask against the latches (and the rotated byte in mode 3),
    // then Map Mask; write mode 1 stores the latches through Map Mask alone.
    template <int WriteMode, int Function>
    [[gnu::always_inline]] void storeAs(PlaneWord& target, uint8_t value) {
        const uint32_t latches = latches_;
        uint32_t out = latches;
        if constexpr (WriteMode != 1) {
            uint32_t data;
            uint32_t mask = bitMask_;
            if constexpr (WriteMode == 0) {
                data = (rotated(value) & rotatedData_) | constantData_;
            } else if constexpr (WriteMode == 2) {
                data = VGA_TABLES.planes[value & 0x0F];
            } else {
                data = constantData_;
                mask &= rotated(value);
            }
            if constexpr (Function == 1) data &= latches;
            if constexpr (Function == 2) data |= latches;
            if constexpr (Function == 3) data ^= latches;
            out = ((data ^ latches) & mask) ^ latches;
        }
        target.bits ^= (target.bits ^ out) & mapMask_;
    }

    // The store for the decoded write mode and function (storeKind_: mode * 4 + function),
    // chosen by two well-predicted tests of its bits each: branches within the caller's code
    // rather than a call through a pointer, so the store inlines into the caller's loop.
    template <int WriteMode>
    [[gnu::always_inline]] void storeWithFunction(PlaneWord& target, uint8_t value) {
        const uint8_t kind = storeKind_;
        if (kind & 2) {
            if (kind & 1) return storeAs<WriteMode, 3>(target, value);
            return storeAs<WriteMode, 2>(target, value);
        }
        if (kind & 1) return storeAs<WriteMode, 1>(target, value);
        return storeAs<WriteMode, 0>(target, value);
    }
    [[gnu::always_inline]] void storePlanes(PlaneWord& target, uint8_t value) {
        const uint8_t kind = storeKind_;
        if ((kind & 0x0C) == 0) return storeWithFunction<0>(target, value);
        if (kind & 8) {
            if (kind & 4) [[unlikely]]
                return storeWithFunction<3>(target, value);
            return storeWithFunction<2>(target, value);
        }
        return storeAs<1, 0>(target, value);
    }

    PlaneWord* planes_ = nullptr;  // 0x20000 words, owned by the model
    // planes_ + the bank's offset, so the fast paths index them by window offset.
    const PlaneWord* readPlanes_ = nullptr;
    PlaneWord* writePlanes_ = nullptr;
    uint32_t latches_ = 0;

    // What the memory pipeline needs, decoded when its registers are written.
    uint32_t windowBase_ = 0xA0000;
    uint32_t windowSize_ = 0x20000;
    uint32_t readLimit_ = 0;  // window offsets below these take the fast path
    uint32_t writeLimit_ = 0;
    uint32_t readBankOffset_ = 0;
    uint32_t writeBankOffset_ = 0;
    uint8_t readShift_ = 0;  // read mode 0: 8 * GR4; read mode 1 (colour compare): 32
    uint8_t writeMode_ = 0;
    uint8_t storeKind_ = 0;       // write mode * 4 + GR3 bits 3-4
    uint8_t rotateCount_ = 0;     // GR3 bits 0-2
    uint32_t rotatedData_ = 0;    // planes without Enable Set/Reset
    uint32_t constantData_ = 0;   // Set/Reset where it applies: enabled planes (mode 0), all (3)
    uint32_t colourCompare_ = 0;  // GR2 expanded
    uint32_t colourCare_ = 0;     // GR7 expanded
    uint32_t bitMask_ = 0;        // GR8 in all four bytes
    uint32_t mapMask_ = 0;        // SR2 expanded
};

}  // namespace sim
