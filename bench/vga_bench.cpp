// The adapter model's hot paths, per byte: the cell painter's write-mode-0 XOR with Enable
// Set/Reset, a latch-loading read, a write-mode-1 copy, a write-mode-2 masked write.
#include <benchmark/benchmark.h>

#include <vector>

#include "hw/vga_regs.h"
#include "sim/vga_model.h"
#include "sim/video_bios.h"

namespace {

constexpr uint32_t WINDOW = 0xA0000;
constexpr uint32_t BYTES_PER_ITERATION = 4096;

struct Adapter {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x100000, 0);
    sim::VgaModel vga;
    sim::VideoBios bios{vga, ram.data()};
    Adapter() { bios.setMode(0x12); }
    void graphics(uint8_t index, uint8_t value) {
        vga.portWriteWord(vga::GC_INDEX, uint16_t(index | value << 8));
    }
};

void perByte(benchmark::State& state) {
    state.counters["ns_per_byte"] =
        benchmark::Counter(double(state.iterations()) * BYTES_PER_ITERATION * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WriteModeZeroSetResetXor(benchmark::State& state) {
    Adapter adapter;
    adapter.graphics(vga::GC_ENABLE_SET_RESET, 0x0F);
    adapter.graphics(vga::GC_SET_RESET, 0x05);
    adapter.graphics(vga::GC_DATA_ROTATE, vga::ROTATE_XOR);
    uint32_t offset = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < BYTES_PER_ITERATION; ++i)
            adapter.vga.memoryWrite(WINDOW + (offset++ & 0xFFFF), 0xFF);
    }
    perByte(state);
}

void BM_LatchLoadingRead(benchmark::State& state) {
    Adapter adapter;
    uint32_t offset = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < BYTES_PER_ITERATION; ++i)
            benchmark::DoNotOptimize(adapter.vga.memoryRead(WINDOW + (offset++ & 0xFFFF)));
    }
    perByte(state);
}

void BM_WriteModeOneCopy(benchmark::State& state) {
    Adapter adapter;
    adapter.graphics(vga::GC_MODE, vga::MODE_WRITE_1);
    adapter.vga.portWriteWord(vga::EXT_INDEX, uint16_t(vga::EXT_BANK | 0x10 << 8));
    uint32_t offset = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < BYTES_PER_ITERATION; ++i) {
            const uint32_t at = WINDOW + (offset++ & 0xFFFF);
            adapter.vga.memoryRead(at);
            adapter.vga.memoryWrite(at, 0);
        }
    }
    perByte(state);
}

void BM_WriteModeTwoMasked(benchmark::State& state) {
    Adapter adapter;
    adapter.graphics(vga::GC_MODE, vga::MODE_WRITE_2);
    adapter.graphics(vga::GC_BIT_MASK, 0x3C);
    uint32_t offset = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < BYTES_PER_ITERATION; ++i)
            adapter.vga.memoryWrite(WINDOW + (offset++ & 0xFFFF), uint8_t(i));
    }
    perByte(state);
}

BENCHMARK(BM_WriteModeZeroSetResetXor)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LatchLoadingRead)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteModeOneCopy)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteModeTwoMasked)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
