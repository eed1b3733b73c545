// The primitives on a 1024 x 768 screen (mode 0x55): model time per operation and the adapter
// traffic it costs, reported as counters per operation. The design minimum: a span or
// rectangle row writes each whole byte once without a read and each edge byte after one latch
// read; a vertical line writes the Bit Mask once; the pattern fill writes each destination
// byte once, after its latch read.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "frame/driver_state.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "hw/hw.h"
#include "hw/vga_regs.h"
#include "sim/machine.h"
#include "video/video.h"

namespace {

constexpr uint16_t WIDTH = 1024;
constexpr uint16_t HEIGHT = 768;

FarPtr farOf(uint32_t linear) { return FarPtr{uint16_t(linear & 15), uint16_t(linear >> 4)}; }

struct GraphicsBench {
    sim::Machine machine;

    GraphicsBench() {
        machine.bind();
        drv = DriverState{};
        drv.videoSegment = VIDEO_SEGMENT;
        hw::biosSetMode(0x55);
        hw::outw(machine.vga.crtcBase(), uint16_t(vga::CRTC_OFFSET | 0x40 << 8));
        GfxPresetRegisters();
    }

    // A pattern record and its bitmap in host memory, as the device object holds them.
    FarPtr pattern(uint16_t height, uint16_t width) {
        const uint16_t stride = uint16_t((width + 7) / 8);
        const uint32_t bits = machine.memory.allocate(uint32_t(height) * stride,
                                                      sim::RegionOwner::TEST_BLOCK, "bits");
        for (uint32_t i = 0; i < uint32_t(height) * stride; ++i)
            machine.memory.hostWrite(bits + i, uint8_t(i * 0x5B + 0x31));
        const uint32_t record =
            machine.memory.allocate(PATTERN_RECORD_BYTES, sim::RegionOwner::TEST_BLOCK, "record");
        const FarPtr bitsPointer = farOf(bits);
        const uint16_t words[8] = {height, width, 0, 0, bitsPointer.offset, bitsPointer.segment,
                                   3,      5};
        for (uint32_t i = 0; i < 8; ++i) machine.memory.hostWriteWord(record + 2 * i, words[i]);
        return farOf(record);
    }

    void startCounting() { machine.vga.counters = sim::VgaCounters{}; }

    // Adapter traffic per operation, from the counters of all iterations.
    void report(benchmark::State& state, double operationsPerIteration) {
        const double operations = double(state.iterations()) * operationsPerIteration;
        const sim::VgaCounters& counters = machine.vga.counters;
        state.counters["reads"] = double(counters.videoReads) / operations;
        state.counters["writes"] = double(counters.videoWrites) / operations;
        state.counters["port_writes"] = double(counters.portWrites) / operations;
    }
};

void BM_FullScreenRectangle(benchmark::State& state) {
    GraphicsBench bench;
    bench.startCounting();
    uint16_t colour = 0;
    for (auto _ : state) GfxFillRect(0, 0, WIDTH, HEIGHT, colour++);
    bench.report(state, 1);  // expected: 2 x 768 reads, 128 x 768 writes
}
BENCHMARK(BM_FullScreenRectangle)->Unit(benchmark::kMicrosecond);

void BM_FullScreenSpans(benchmark::State& state) {
    GraphicsBench bench;
    bench.startCounting();
    for (auto _ : state)
        for (uint16_t y = 0; y < HEIGHT; ++y) GfxFillSpan(3, y, 1018, y);
    bench.report(state, HEIGHT);  // per span: 2 reads, 128 writes
}
BENCHMARK(BM_FullScreenSpans)->Unit(benchmark::kMicrosecond);

void BM_ThousandRandomLines(benchmark::State& state) {
    GraphicsBench bench;
    std::mt19937 random(42);
    std::uniform_int_distribution<int> x(0, WIDTH - 1);
    std::uniform_int_distribution<int> y(0, HEIGHT - 1);
    std::vector<int16_t> ends;
    for (int i = 0; i < 1000; ++i)
        for (int16_t value :
             {int16_t(x(random)), int16_t(y(random)), int16_t(x(random)), int16_t(y(random))})
            ends.push_back(value);
    bench.startCounting();
    for (auto _ : state)
        for (size_t i = 0; i < ends.size(); i += 4)
            GfxDrawLine(ends[i], ends[i + 1], ends[i + 2], ends[i + 3], uint16_t(i));
    bench.report(state, 1000);  // per line: one read and one write per pixel
}
BENCHMARK(BM_ThousandRandomLines)->Unit(benchmark::kMicrosecond);

void BM_VerticalLine(benchmark::State& state) {
    GraphicsBench bench;
    bench.startCounting();
    for (auto _ : state) GfxDrawVLine(517, 0, HEIGHT, 12);
    bench.report(state, 1);  // 768 reads and writes, the Bit Mask and the bank once each
}
BENCHMARK(BM_VerticalLine)->Unit(benchmark::kMicrosecond);

void BM_FullScreenPatternFill(benchmark::State& state) {
    GraphicsBench bench;
    const FarPtr pattern = bench.pattern(uint16_t(state.range(0)), uint16_t(state.range(1)));
    bench.startCounting();
    for (auto _ : state) GfxPatternFill(0, 0, WIDTH, HEIGHT, pattern, 14);
    bench.report(state, 1);  // 128 x 768 reads and writes
}
BENCHMARK(BM_FullScreenPatternFill)
    ->Args({8, 8})
    ->Args({9, 13})
    ->Args({16, 40})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
