// The adapter model's hot paths, per byte, each beside the plain reference (vga_reference.h)
// on the same stream: the cell painter's write-mode-0 XOR with Enable Set/Reset, a
// latch-loading read, a write-mode-1 copy across the banks, a write-mode-2 masked write, a
// mixed stream of driver-like bursts, and register writes. Before timing, each benchmark runs
// its stream on both and requires the same reads, latches and planes, so the ratios compare
// the same work; then it times the two in alternation (paired_timing.h).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/goal_lines.h"
#include "bench/paired_timing.h"
#include "bench/vga_reference.h"
#include "hw/vga_regs.h"
#include "sim/vga_model.h"
#include "sim/video_bios.h"

namespace {

constexpr uint32_t WINDOW = 0xA0000;
constexpr uint32_t BYTES_PER_ITERATION = 4096;

// A model after a mode set, with the video memory and BIOS it needs.
struct Adapter {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x100000, 0);
    sim::VgaModel vga;
    sim::VideoBios bios{vga, ram.data()};
    Adapter() { bios.setMode(0x12); }
};

template <typename Vga>
void graphics(Vga& vga, uint8_t index, uint8_t value) {
    vga.portWriteWord(vga::GC_INDEX, uint16_t(index | value << 8));
}

// Read results go to a sink: kept while the model and the reference are compared, only
// kept alive while timed.
struct KeepReads {
    std::vector<uint8_t> reads;
    void operator()(uint8_t value) { reads.push_back(value); }
};
struct DropReads {
    void operator()(uint8_t value) const { benchmark::DoNotOptimize(value); }
};

struct WriteModeZeroSetResetXor {
    static constexpr uint32_t BYTES = BYTES_PER_ITERATION;
    template <typename Vga>
    static void setUp(Vga& vga) {
        graphics(vga, vga::GC_ENABLE_SET_RESET, 0x05);
        graphics(vga, vga::GC_SET_RESET, 0x04);
        graphics(vga, vga::GC_DATA_ROTATE, vga::ROTATE_XOR);
    }
    template <typename Vga, typename Sink>
    static uint32_t run(Vga& vga, uint32_t offset, Sink&) {
        for (uint32_t i = 0; i < BYTES; ++i)
            vga.memoryWrite(WINDOW + (offset++ & 0xFFFF), uint8_t(i * 0x9D));
        return offset;
    }
};

struct LatchLoadingRead {
    static constexpr uint32_t BYTES = BYTES_PER_ITERATION;
    template <typename Vga>
    static void setUp(Vga&) {}
    template <typename Vga, typename Sink>
    static uint32_t run(Vga& vga, uint32_t offset, Sink& sink) {
        for (uint32_t i = 0; i < BYTES; ++i) sink(vga.memoryRead(WINDOW + (offset++ & 0xFFFF)));
        return offset;
    }
};

// Bank 0 read, bank 1 written: the copy of a scroll across the halves.
struct WriteModeOneCopy {
    static constexpr uint32_t BYTES = BYTES_PER_ITERATION;
    template <typename Vga>
    static void setUp(Vga& vga) {
        graphics(vga, vga::GC_MODE, vga::MODE_WRITE_1);
        vga.portWriteWord(vga::EXT_INDEX, uint16_t(vga::EXT_BANK | 0x10 << 8));
    }
    template <typename Vga, typename Sink>
    static uint32_t run(Vga& vga, uint32_t offset, Sink& sink) {
        for (uint32_t i = 0; i < BYTES; ++i) {
            const uint32_t at = WINDOW + (offset++ & 0xFFFF);
            sink(vga.memoryRead(at));
            vga.memoryWrite(at, 0);
        }
        return offset;
    }
};

struct WriteModeTwoMasked {
    static constexpr uint32_t BYTES = BYTES_PER_ITERATION;
    template <typename Vga>
    static void setUp(Vga& vga) {
        graphics(vga, vga::GC_MODE, vga::MODE_WRITE_2);
        graphics(vga, vga::GC_BIT_MASK, 0x3C);
    }
    template <typename Vga, typename Sink>
    static uint32_t run(Vga& vga, uint32_t offset, Sink&) {
        for (uint32_t i = 0; i < BYTES; ++i)
            vga.memoryWrite(WINDOW + (offset++ & 0xFFFF), uint8_t(i));
        return offset;
    }
};

// One step of a recorded stream: a read, a write or a 16-bit OUT.
struct Operation {
    enum Kind : uint8_t { READ, WRITE, PORT_WORD };
    Kind kind;
    uint8_t value;
    uint16_t port;
    uint32_t linear;  // the OUT's word for PORT_WORD
};

Operation graphicsWrite(uint8_t index, uint8_t value) {
    return {Operation::PORT_WORD, 0, vga::GC_INDEX, uint32_t(index | value << 8)};
}
Operation sequencerWrite(uint8_t index, uint8_t value) {
    return {Operation::PORT_WORD, 0, vga::SEQ_INDEX, uint32_t(index | value << 8)};
}
Operation bankWrite(uint8_t value) {
    return {Operation::PORT_WORD, 0, vga::EXT_INDEX, uint32_t(vga::EXT_BANK | value << 8)};
}

// Register writes in the driver's groups, with random values: a cell's bank, a colour
// selection, a fill's set-up (Map Mask, mode, Bit Mask, function), a graphics primitive's
// colour. Host odd/even and the memory map stay as the mode set left them.
void appendRegisterGroup(std::mt19937& random, std::vector<Operation>& stream) {
    static constexpr uint8_t BANKS[] = {0x00, 0x01, 0x10, 0x11};
    static constexpr uint8_t MODES[] = {0x00, 0x01, 0x02, 0x03, 0x08, 0x0A};
    const auto byte = [&random] { return uint8_t(random()); };
    switch (random() % 4) {
        case 0:
            stream.push_back(bankWrite(BANKS[random() % 4]));
            break;
        case 1:
            stream.push_back(bankWrite(BANKS[random() % 4]));
            stream.push_back(graphicsWrite(vga::GC_ENABLE_SET_RESET, byte()));
            break;
        case 2:
            stream.push_back(sequencerWrite(vga::SEQ_MAP_MASK, byte()));
            stream.push_back(graphicsWrite(vga::GC_MODE, MODES[random() % 6]));
            stream.push_back(graphicsWrite(vga::GC_BIT_MASK, byte()));
            stream.push_back(graphicsWrite(vga::GC_DATA_ROTATE, byte()));
            break;
        default:
            stream.push_back(graphicsWrite(vga::GC_SET_RESET, byte()));
            stream.push_back(graphicsWrite(vga::GC_ENABLE_SET_RESET, byte()));
            stream.push_back(graphicsWrite(vga::GC_COLOR_COMPARE, byte()));
            stream.push_back(graphicsWrite(vga::GC_READ_MAP_SELECT, byte()));
            break;
    }
}

// What the driver's primitives send the adapter, one after another across the screen:
// glyph cells (a bank, then a byte down each of 14 lines), colour selections (their
// register writes and a latch load), runs along a line, copies of a line in write mode 1,
// and the register groups between them.
std::vector<Operation> mixedStream() {
    std::mt19937 random(20261222);
    std::vector<Operation> stream;
    uint32_t cursor = 0;
    const auto at = [&cursor](uint32_t step) { return WINDOW + ((cursor + step) & 0xFFFF); };
    while (stream.size() < 0x10000) {
        const uint32_t run = 16 + random() % 112;
        switch (random() % 5) {
            case 0:
                for (uint32_t cell = 0; cell < run / 8; ++cell, ++cursor) {
                    stream.push_back(bankWrite(cursor & 0x8000 ? 0x11 : 0x00));
                    for (uint32_t line = 0; line < 14; ++line)
                        stream.push_back({Operation::WRITE, uint8_t(random()), 0, at(line * 128)});
                }
                break;
            case 1:
                stream.push_back(graphicsWrite(vga::GC_ENABLE_SET_RESET, uint8_t(random())));
                stream.push_back({Operation::READ, 0, 0, at(0x7F00)});
                break;
            case 2:
                for (uint32_t i = 0; i < run; ++i, ++cursor)
                    stream.push_back({Operation::WRITE, uint8_t(random()), 0, at(0)});
                break;
            case 3:
                stream.push_back(graphicsWrite(vga::GC_MODE, 0x01));
                for (uint32_t i = 0; i < run; ++i, ++cursor) {
                    stream.push_back({Operation::READ, 0, 0, at(14 * 128)});
                    stream.push_back({Operation::WRITE, 0, 0, at(0)});
                }
                break;
            default:
                appendRegisterGroup(random, stream);
                break;
        }
        if (random() % 16 == 0) cursor = random() % 0x10000 & ~127u;
    }
    return stream;
}

struct MixedStream {
    static const std::vector<Operation>& operations() {
        static const std::vector<Operation> stream = mixedStream();
        return stream;
    }
    static inline const uint32_t BYTES = uint32_t(operations().size());
    template <typename Vga>
    static void setUp(Vga&) {}
    template <typename Vga, typename Sink>
    static uint32_t run(Vga& vga, uint32_t offset, Sink& sink) {
        for (const Operation& operation : operations()) {
            switch (operation.kind) {
                case Operation::READ:
                    sink(vga.memoryRead(operation.linear));
                    break;
                case Operation::WRITE:
                    vga.memoryWrite(operation.linear, operation.value);
                    break;
                case Operation::PORT_WORD:
                    vga.portWriteWord(operation.port, uint16_t(operation.linear));
                    break;
            }
        }
        return offset;
    }
};

// Register writes alone, one 16-bit OUT each; a read at the end shows their effect.
struct RegisterWrites {
    static const std::vector<Operation>& operations() {
        static const std::vector<Operation> stream = [] {
            std::mt19937 random(1222);
            std::vector<Operation> writes;
            while (writes.size() < BYTES_PER_ITERATION) appendRegisterGroup(random, writes);
            return writes;
        }();
        return stream;
    }
    static inline const uint32_t BYTES = uint32_t(operations().size());
    template <typename Vga>
    static void setUp(Vga&) {}
    template <typename Vga, typename Sink>
    static uint32_t run(Vga& vga, uint32_t offset, Sink& sink) {
        for (const Operation& operation : operations())
            vga.portWriteWord(operation.port, uint16_t(operation.linear));
        vga.memoryWrite(WINDOW + (offset & 0xFFFF), uint8_t(offset));
        sink(vga.memoryRead(WINDOW + (offset++ & 0xFFFF)));
        return offset;
    }
};

// The model and the reference from the same mode set, through a few iterations of the
// stream: the same reads, latches and planes, or an explanation.
template <typename Stream>
std::string disagreement() {
    Adapter adapter;
    bench::PlainVga reference(adapter.vga);
    Stream::setUp(adapter.vga);
    Stream::setUp(reference);
    KeepReads modelReads;
    KeepReads referenceReads;
    uint32_t modelOffset = 0;
    uint32_t referenceOffset = 0;
    for (int iteration = 0; iteration < 20; ++iteration) {
        modelOffset = Stream::run(adapter.vga, modelOffset, modelReads);
        referenceOffset = Stream::run(reference, referenceOffset, referenceReads);
    }
    if (modelReads.reads != referenceReads.reads) return "the reads differ";
    for (int plane = 0; plane < 4; ++plane) {
        if (adapter.vga.latch(plane) != uint8_t(reference.latches >> (8 * plane)))
            return "the latches differ";
        for (uint32_t offset = 0; offset < 0x20000; ++offset) {
            if (adapter.vga.planeByte(plane, offset) !=
                uint8_t(reference.planes[offset] >> (8 * plane)))
                return "plane " + std::to_string(plane) + " differs at " + std::to_string(offset);
        }
    }
    return {};
}

// Rounds of the stream on the model, then on the reference, from one mode set each; a hot
// path's stream runs a few times per round so that a round is long beside the clock.
template <typename Stream>
void modelAgainstReference(benchmark::State& state, const char* goalName, double goal) {
    const std::string differs = disagreement<Stream>();
    if (!differs.empty()) {
        state.SkipWithError(("model and reference disagree: " + differs).c_str());
        return;
    }
    Adapter adapter;
    bench::PlainVga reference(adapter.vga);
    Stream::setUp(adapter.vga);
    Stream::setUp(reference);
    const uint32_t runsPerRound = Stream::BYTES < 0x4000 ? 16 : 1;
    DropReads sink;
    uint32_t modelOffset = 0;
    uint32_t referenceOffset = 0;
    bench::PairedTiming timing;
    for (auto _ : state) {
        timing.round(
            [&] {
                for (uint32_t run = 0; run < runsPerRound; ++run)
                    modelOffset = Stream::run(adapter.vga, modelOffset, sink);
            },
            [&] {
                for (uint32_t run = 0; run < runsPerRound; ++run)
                    referenceOffset = Stream::run(reference, referenceOffset, sink);
            });
    }
    const double accesses = double(timing.rounds()) * runsPerRound * Stream::BYTES;
    state.counters["model_ns_per_access"] = timing.firstSeconds() * 1e9 / accesses;
    state.counters["reference_ns_per_access"] = timing.secondSeconds() * 1e9 / accesses;
    reportGoal(goalName, timing.ratio(), goal);
}

template <typename Stream>
void registerStream(const char* name, const char* goalName, double goal) {
    benchmark::RegisterBenchmark(name, [goalName, goal](benchmark::State& state) {
        modelAgainstReference<Stream>(state, goalName, goal);
    })->MinTime(1.0);
}

[[maybe_unused]] const bool REGISTERED = [] {
    registerStream<WriteModeZeroSetResetXor>("BM_WriteModeZeroSetResetXor",
                                             "vga-write-mode-0/reference", 0.5);
    registerStream<LatchLoadingRead>("BM_LatchLoadingRead", "vga-read/reference", 0.5);
    registerStream<WriteModeOneCopy>("BM_WriteModeOneCopy", "vga-write-mode-1-copy/reference", 0.5);
    registerStream<WriteModeTwoMasked>("BM_WriteModeTwoMasked", "vga-write-mode-2/reference", 0.5);
    registerStream<MixedStream>("BM_MixedStream", "vga-mixed/reference", 0.5);
    registerStream<RegisterWrites>("BM_RegisterWrites", "vga-register-write/reference", 1.0);
    return true;
}();

}  // namespace
