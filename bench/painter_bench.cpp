// The cell painters over a whole screen: 128 columns of text rows of 14-line cells (73 rows,
// 1022 lines, across both banks), the colour changing every few cells as in ordinary text.
// Reports model time per cell and the adapter traffic of one screen.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "frame/driver_state.h"
#include "hw/vga_regs.h"
#include "sim/machine.h"
#include "text/text.h"
#include "video/video.h"

namespace {

constexpr uint16_t GLYPH_COUNT = 0x100;
constexpr uint16_t CELLS_PER_COLOUR = 4;

struct PaintedScreen {
    sim::Machine machine;
    CellPaintContext context{};
    uint16_t rows = 0;

    explicit PaintedScreen(uint16_t glyphHeight) {
        machine.bind();
        drv = DriverState{};
        drv.videoSegment = VIDEO_SEGMENT;
        ModeDescriptor mode{};
        mode.modeFlags = MODE_FLAG_COLOR;
        mode.lineCount = 1023;
        VidSetMode(mode);
        const uint32_t block =
            machine.memory.allocate(CELL_AREA_BYTES + uint32_t(glyphHeight) * GLYPH_COUNT,
                                    sim::RegionOwner::TEST_BLOCK, "cell block");
        const FarPtr glyphs =
            farAdd(FarPtr{uint16_t(block & 15), uint16_t(block >> 4)}, CELL_AREA_BYTES);
        for (uint32_t byte = 0; byte < uint32_t(glyphHeight) * GLYPH_COUNT; ++byte) {
            machine.memory.hostWrite(linearAddress(glyphs) + byte, uint8_t(byte * 0x9D >> 3));
        }
        uint8_t foreground[32];
        const uint8_t background[4] = {1, 0, 4, 7};
        for (uint8_t index = 0; index < 32; ++index)
            foreground[index] = uint8_t((index * 5 + 3) & 15);
        VidBuildColorCache(foreground, background, 8, 4);

        rows = uint16_t(1024 / glyphHeight);
        if (rows > CELL_ROWS) rows = CELL_ROWS;
        context.glyphHeight = glyphHeight;
        context.glyphArea = glyphs;
        context.glyphCount = GLYPH_COUNT;
    }

    // The caller's half of the painter contract, then every cell of every row. Gives the
    // number of colour selections.
    uint64_t paint(bool blank) {
        vga::writeSequencer(vga::SEQ_MAP_MASK, vga::MAP_MASK_ALL);
        vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_0);
        vga::writeGraphics(vga::GC_DATA_ROTATE, vga::ROTATE_XOR);
        vga::writeGraphics(vga::GC_READ_MAP_SELECT, 0);
        vga::writeGraphics(vga::GC_BIT_MASK, 0xFF);
        vga::writeGraphics(vga::GC_SET_RESET, 0);
        context.lastColorIndex = NO_COLOR_INDEX;
        const uint32_t rowBytes = uint32_t(context.glyphHeight) * LINE_BYTES;
        uint64_t selections = 0;
        for (uint16_t row = 0; row < rows; ++row) {
            const uint32_t rowAddress = row * rowBytes;
            context.bank = uint8_t(rowAddress >> 16);
            for (uint16_t column = 0; column < CELL_COLUMNS; ++column) {
                const uint16_t cell = uint16_t(row * CELL_COLUMNS + column);
                const uint8_t index = uint8_t((cell / CELLS_PER_COLOUR * 7) & 31);
                if (index != context.lastColorIndex) {
                    VidSelectCellColors(context, index);
                    ++selections;
                }
                if (blank) {
                    VidPaintBlank(context, uint16_t(rowAddress + column));
                } else {
                    VidDrawGlyph(context, uint16_t(rowAddress + column),
                                 uint16_t(0x20 + cell % 0xE0));
                }
            }
        }
        return selections;
    }
};

void paintFullScreen(benchmark::State& state, bool blank) {
    PaintedScreen screen(uint16_t(state.range(0)));
    const uint64_t cells = uint64_t(screen.rows) * CELL_COLUMNS;
    sim::VgaCounters& counters = screen.machine.vga.counters;
    counters = {};
    const uint64_t selections = screen.paint(blank);
    const sim::VgaCounters once = counters;
    for (auto _ : state) screen.paint(blank);

    state.counters["ns_per_cell"] =
        benchmark::Counter(double(state.iterations()) * double(cells) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Expected per screen: h writes per cell, 3 reads per colour selection, and port writes
    // of one bank per cell, a bank and Enable Set/Reset per selection, six for the set-up.
    state.counters["cells"] = double(cells);
    state.counters["colour_selections"] = double(selections);
    state.counters["video_writes"] = double(once.videoWrites);
    state.counters["video_reads"] = double(once.videoReads);
    state.counters["port_writes"] = double(once.portWrites);
    state.counters["bank_faults"] = double(once.bankFaults);
}

void BM_PaintFullScreen(benchmark::State& state) { paintFullScreen(state, false); }
void BM_PaintFullScreenBlank(benchmark::State& state) { paintFullScreen(state, true); }
BENCHMARK(BM_PaintFullScreen)->Arg(14)->Arg(8)->Arg(19)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintFullScreenBlank)->Arg(14)->Unit(benchmark::kMicrosecond);

}  // namespace
