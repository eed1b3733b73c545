// The text screen's whole-screen operations on a 128 x 73 screen of 14-line cells (mode 0x57,
// 1023 lines): model time per operation, and the adapter traffic it costs, which must equal
// the design minimum (reported as counters: reads, writes, port writes, bank writes).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/goal_lines.h"
#include "bench/paired_timing.h"
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "hw/hw.h"
#include "hw/vga_regs.h"
#include "sim/machine.h"
#include "text/text.h"
#include "video/video.h"

namespace {

constexpr uint16_t GLYPH_HEIGHT = 14;
constexpr uint16_t GLYPH_COUNT = 256;
constexpr uint16_t COLUMNS = 128;
constexpr uint16_t ROWS = 73;
constexpr uint8_t FOREGROUND[32] = {15, 14, 13, 12, 11, 10, 3, 0,  15, 12, 10, 11, 5, 2, 6, 7,
                                    14, 0,  9,  3,  13, 8,  1, 15, 7,  6,  5,  4,  3, 2, 1, 0};
constexpr uint8_t BACKGROUND[4] = {1, 2, 4, 9};

FarPtr farOf(uint32_t linear) { return FarPtr{uint16_t(linear & 15), uint16_t(linear >> 4)}; }

struct TextBench {
    sim::Machine machine;
    FarPtr line;  // 128 characters

    TextBench() {
        machine.bind();
        drv = DriverState{};
        hw::biosSetMode(0x57);
        const uint32_t blockBytes = CELL_AREA_BYTES + uint32_t(GLYPH_HEIGHT) * GLYPH_COUNT;
        drv.cellBlock =
            farOf(machine.memory.allocate(blockBytes, sim::RegionOwner::TEST_BLOCK, "cells"));
        drv.videoSegment = VIDEO_SEGMENT;
        drv.font.glyphHeight = GLYPH_HEIGHT;
        drv.font.glyphCount = GLYPH_COUNT;
        drv.font.glyphs = farAdd(drv.cellBlock, CELL_AREA_BYTES);
        drv.rowBytes = uint16_t(GLYPH_HEIGHT * LINE_BYTES);
        const uint32_t glyphs = linearAddress(drv.font.glyphs);
        for (uint32_t i = 0; i < uint32_t(GLYPH_HEIGHT) * GLYPH_COUNT; ++i) {
            machine.memory.hostWrite(glyphs + i, uint8_t(i * 0x9D ^ i >> 3));
        }
        const uint32_t text =
            machine.memory.allocate(COLUMNS, sim::RegionOwner::TEST_BLOCK, "text");
        for (uint16_t i = 0; i < COLUMNS; ++i)
            machine.memory.hostWrite(text + i, uint8_t(0x20 + i));
        line = farOf(text);
        VidBuildColorCache(FOREGROUND, BACKGROUND, 8, 4);
        DrvSetPosition(0, 0);
        DrvFillBlank(COLUMNS, ROWS, 0);
    }
};

// One colour per row: the writer selects colours once per row.
void writeScreen(const TextBench& bench) {
    for (uint16_t row = 0; row < ROWS; ++row) {
        DrvSetPosition(0, row);
        DrvWriteText(COLUMNS, bench.line, uint16_t(row % 8));
    }
}

void fillScreen() {
    DrvSetPosition(0, 0);
    DrvFillBlank(COLUMNS, ROWS, 1);
}

void scrollScreen() {
    DrvSetPosition(0, 1);
    DrvMoveBlock(COLUMNS, ROWS - 1, 0, 0);
}

void recolourScreen(uint16_t group) {
    DrvSetPosition(0, 0);
    DrvSetBackground(COLUMNS, ROWS, group);
}

void eraseScreen() {
    DrvSetPosition(0, 0);
    DrvErase(COLUMNS, ROWS);
}

// The traffic of one run, counted with the port trace on; the timed runs go without it.
template <typename Operation>
void reportTraffic(benchmark::State& state, TextBench& bench, Operation operation) {
    sim::VgaModel& vga = bench.machine.vga;
    vga.counters = sim::VgaCounters{};
    vga.setTrace(true);
    vga.clearTrace();
    operation();
    uint64_t bankWrites = 0;
    for (const sim::PortWrite& write : vga.trace()) {
        bankWrites +=
            (write.port == vga::EXT_INDEX && (write.value & 0xFF) == vga::EXT_BANK) ? 1 : 0;
    }
    vga.setTrace(false);
    state.counters["video_reads"] = double(vga.counters.videoReads);
    state.counters["video_writes"] = double(vga.counters.videoWrites);
    state.counters["port_writes"] = double(vga.counters.portWrites);
    state.counters["bank_writes"] = double(bankWrites);
    state.counters["bank_faults"] = double(vga.counters.bankFaults);
}

void perCell(benchmark::State& state) {
    state.counters["ns_per_cell"] =
        benchmark::Counter(double(state.iterations()) * COLUMNS * ROWS * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WriteFullScreen(benchmark::State& state) {
    TextBench bench;
    reportTraffic(state, bench, [&] { writeScreen(bench); });
    for (auto _ : state) writeScreen(bench);
    perCell(state);
}

// The full-screen repaint beside the same screen's video writes alone: recorded from one
// repaint and replayed straight into the model in the register state the driver left, as
// runs of stores between the bank changes, each store packed in one word (window offset,
// value) so the replay adds little of its own. Timed in alternation (paired_timing.h); the
// ratio is what the driver and the native layer add to the stores they make.
struct StoreRun {
    uint8_t bankRegister;
    std::vector<uint32_t> stores;  // offset from the window's start | value << 24
};

std::vector<StoreRun> storeRuns(const std::vector<sim::VideoWrite>& writes) {
    std::vector<StoreRun> runs;
    for (const sim::VideoWrite& write : writes) {
        if (runs.empty() || runs.back().bankRegister != write.bankRegister)
            runs.push_back({write.bankRegister, {}});
        runs.back().stores.push_back((write.linear - sim::AddressSpace::WINDOW_START) |
                                     uint32_t(write.value) << 24);
    }
    return runs;
}

void BM_RepaintAgainstItsStores(benchmark::State& state) {
    TextBench bench;
    sim::VgaModel& vga = bench.machine.vga;
    std::vector<sim::VideoWrite> writes;
    vga.setWriteLog(&writes);
    writeScreen(bench);
    vga.setWriteLog(nullptr);
    const std::vector<StoreRun> runs = storeRuns(writes);
    const auto selectBank = [&vga](uint8_t bank) {
        vga.portWriteWord(vga::EXT_INDEX, uint16_t(vga::EXT_BANK | bank << 8));
    };
    const auto replay = [&] {
        const uint8_t before = vga.bankRegister();
        for (const StoreRun& run : runs) {
            selectBank(run.bankRegister);
            for (const uint32_t store : run.stores)
                vga.memoryWrite(sim::AddressSpace::WINDOW_START + (store & 0xFFFFFF),
                                uint8_t(store >> 24));
        }
        selectBank(before);
    };
    bench::PairedTiming timing;
    for (auto _ : state) timing.round([&] { writeScreen(bench); }, replay);
    const double cells = double(timing.rounds()) * COLUMNS * ROWS;
    state.counters["repaint_ns_per_cell"] = timing.firstSeconds() * 1e9 / cells;
    state.counters["stores_ns_per_cell"] = timing.secondSeconds() * 1e9 / cells;
    state.counters["stores_per_cell"] = double(writes.size()) / (COLUMNS * ROWS);
    reportGoal("repaint/stores", timing.ratio(), 1.5);
}

void BM_FillFullScreen(benchmark::State& state) {
    TextBench bench;
    reportTraffic(state, bench, fillScreen);
    for (auto _ : state) fillScreen();
}

void BM_ScrollOneRow(benchmark::State& state) {
    TextBench bench;
    writeScreen(bench);
    reportTraffic(state, bench, scrollScreen);
    for (auto _ : state) scrollScreen();
}

void BM_SetBackgroundGlyphScreen(benchmark::State& state) {
    TextBench bench;
    writeScreen(bench);
    reportTraffic(state, bench, [] { recolourScreen(2); });
    uint16_t group = 0;
    for (auto _ : state) recolourScreen(group = uint16_t((group + 1) & 3));
}

void BM_SetBackgroundBlankScreen(benchmark::State& state) {
    TextBench bench;
    reportTraffic(state, bench, [] { recolourScreen(2); });
    uint16_t group = 0;
    for (auto _ : state) recolourScreen(group = uint16_t((group + 1) & 3));
}

void BM_EraseBlankScreen(benchmark::State& state) {
    TextBench bench;
    reportTraffic(state, bench, eraseScreen);
    for (auto _ : state) eraseScreen();
}

BENCHMARK(BM_WriteFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintAgainstItsStores)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_FillFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollOneRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetBackgroundGlyphScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetBackgroundBlankScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EraseBlankScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
