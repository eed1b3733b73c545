// The 16-bit image in the emulated CPU: instructions executed inside the image per video
// byte written by DrvWriteText (one byte per glyph row), DrvFillBlank and GfxFillRect, for
// the GCC and the clang image, beside what a hand-written loop needs; and the images' code
// and data sizes. Instructions are counted by the CPU host; time is the emulator's. Goal
// lines: DrvWriteText's instructions per glyph row in the GCC image (at most 6), and the
// clang image's against the hand loop (at most 2 times).
//
// Hand-written references, per video byte:
//   glyph row  4  (load the glyph byte, store it, step the offset a line, branch on the carry)
//   fill byte  1  (rep stosw/stosb along a line: one iteration per store; line step apart)
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/goal_lines.h"
#include "frame/entries.h"
#include "image/mz/mz_file.h"
#include "sim/cpu_host.h"
#include "sim/machine.h"
#include "tools/config/config_builder.h"

namespace {

constexpr double REFERENCE_GLYPH_ROW = 4;
constexpr double REFERENCE_FILL_BYTE = 1;
constexpr double GOAL_WRITE_TEXT_ROW = 6;
constexpr double GOAL_CLANG_TIMES_REFERENCE = 2;
constexpr uint16_t TEXT_COLUMNS = 80;
constexpr uint16_t TEXT_ROWS = 25;

const char* imagePath(int compiler) {
    return compiler == 0 ? VGACELL_IMAGE_PATH : VGACELL_CLANG_IMAGE_PATH;
}
const char* compilerName(int compiler) { return compiler == 0 ? "gcc" : "clang"; }

// A machine with the image loaded and opened on the test configuration (350 lines, 80 x 25
// cells of 14-line glyphs).
struct OpenedImage {
    sim::Machine machine;
    sim::CpuHost* cpu = nullptr;
    bool ready = false;

    explicit OpenedImage(const char* path) {
        std::string error;
        if (!sim::loadImageDriver(machine, path, error)) return;
        cpu = sim::imageDriverHost(machine);
        machine.host.addFile(tools::TEST_FONT_FILE, tools::testFont());
        const uint32_t resource = machine.host.createResource(tools::testConfiguration());
        const FarPtr table = machine.host.servicesTable();
        ready = call(entry_slot::Open, {table.segment, table.offset, uint16_t(resource >> 16),
                                        uint16_t(resource), 0, 0, 0}) == 0;
    }
    ~OpenedImage() { sim::unloadImageDriver(machine); }

    uint32_t call(uint16_t slot, const std::vector<uint16_t>& words) {
        return machine.gates.call(machine.entry(slot), words) & 0xFFFF;
    }
    uint32_t callPrimitive(uint16_t index, const std::vector<uint16_t>& words) {
        return machine.gates.call(machine.driver.procedures[PROC_PRIMITIVE_BASE + index], words);
    }
    FarPtr hostBytes(const std::vector<uint8_t>& bytes) {
        const uint32_t linear =
            machine.memory.allocate(uint32_t(bytes.size()), sim::RegionOwner::TEST_BLOCK, "text");
        machine.memory.hostWriteBytes(linear, bytes);
        return FarPtr{uint16_t(linear & 15), uint16_t(linear >> 4)};
    }
};

// Runs the operation once per iteration with the CPU counting; reports instructions per
// video byte written, against the reference. The operation returns the instructions and
// video writes of the calls it measures (others it makes, such as setting the position, are
// left out), or measure() takes everything it ran.
struct Counted {
    uint64_t instructions = 0;
    uint64_t videoWrites = 0;
};

template <typename Operation>
double measure(benchmark::State& state, OpenedImage& image, double reference, Operation operation) {
    if (!image.ready) {
        state.SkipWithError("the image did not load or open");
        return 0;
    }
    image.cpu->countInstructions(true);
    image.cpu->instructions = 0;
    Counted counted;
    for (auto _ : state) {
        const Counted one = operation();
        counted.instructions += one.instructions;
        counted.videoWrites += one.videoWrites;
    }
    image.cpu->countInstructions(false);
    const double bytes = double(counted.videoWrites);
    const double perByte = bytes == 0 ? 0 : double(counted.instructions) / bytes;
    state.counters["instructions_per_byte"] = perByte;
    state.counters["times_reference"] = perByte / reference;
    state.counters["bytes_per_call"] = bytes / double(state.iterations());
    if (image.machine.faults.count() != 0)
        state.SkipWithError(image.machine.faults.lines()[0].c_str());
    return perByte;
}

// The instructions and video writes of one call.
template <typename Call>
Counted counting(OpenedImage& image, Call call) {
    const uint64_t instructions = image.cpu->instructions;
    const uint64_t writes = image.machine.vga.counters.videoWrites;
    call();
    return Counted{image.cpu->instructions - instructions,
                   image.machine.vga.counters.videoWrites - writes};
}

// Per glyph row, DrvWriteText alone (the DrvSetPosition before each line is not counted).
void BM_ImageWriteTextPerGlyphRow(benchmark::State& state) {
    const int compiler = int(state.range(0));
    OpenedImage image(imagePath(compiler));
    state.SetLabel(compilerName(compiler));
    std::vector<uint8_t> line(TEXT_COLUMNS);
    for (size_t i = 0; i < line.size(); ++i) line[i] = uint8_t('A' + i % 26);
    const FarPtr text = image.hostBytes(line);
    uint16_t row = 0;
    const double perRow = measure(state, image, REFERENCE_GLYPH_ROW, [&] {
        image.call(entry_slot::SetPosition, {0, row});
        // A new colour every line, as screens change colour between fields.
        const Counted written = counting(image, [&] {
            image.call(entry_slot::WriteText,
                       {TEXT_COLUMNS, text.segment, text.offset, uint16_t(row % 8)});
        });
        row = uint16_t((row + 1) % TEXT_ROWS);
        return written;
    });
    if (perRow == 0) return;  // the image did not load: no figure to give
    if (compiler == 0)
        reportGoal("DrvWriteText instructions/row", perRow, GOAL_WRITE_TEXT_ROW);
    else
        reportGoal("DrvWriteText clang/hand loop", perRow / REFERENCE_GLYPH_ROW,
                   GOAL_CLANG_TIMES_REFERENCE);
}

void BM_ImageFillBlankPerByte(benchmark::State& state) {
    OpenedImage image(imagePath(int(state.range(0))));
    state.SetLabel(compilerName(int(state.range(0))));
    uint16_t group = 0;
    measure(state, image, REFERENCE_FILL_BYTE, [&] {
        return counting(image, [&] {
            image.call(entry_slot::SetPosition, {0, 0});
            image.call(entry_slot::FillBlank, {TEXT_COLUMNS, TEXT_ROWS, group});
            group = uint16_t((group + 1) % 4);
        });
    });
}

void BM_ImageFillRectPerByte(benchmark::State& state) {
    OpenedImage image(imagePath(int(state.range(0))));
    state.SetLabel(compilerName(int(state.range(0))));
    uint16_t colour = 0;
    measure(state, image, REFERENCE_FILL_BYTE, [&] {
        return counting(image, [&] {
            image.callPrimitive(1,
                                {3, 10, 1000, 300, colour});  // GfxFillRect x y width height colour
            colour = uint16_t((colour + 1) % 16);
        });
    });
}

// Code and data segment bytes of each image (the data segment includes the 4 KB stack).
void BM_ImageSize(benchmark::State& state) {
    const int compiler = int(state.range(0));
    state.SetLabel(compilerName(compiler));
    std::ifstream in(imagePath(compiler), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    image::MzFile file;
    std::string error;
    if (!image::readMz(bytes, file, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const uint32_t dataStart = uint32_t(file.loadModule[DATA_SEGMENT_WORD_OFFSET] |
                                        file.loadModule[DATA_SEGMENT_WORD_OFFSET + 1] << 8) *
                               16;
    for (auto _ : state) benchmark::DoNotOptimize(dataStart);
    state.counters["code_bytes"] = double(dataStart);
    state.counters["data_bytes"] = double(file.loadModule.size() - dataStart);
    state.counters["file_bytes"] = double(bytes.size());
}

BENCHMARK(BM_ImageWriteTextPerGlyphRow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImageFillBlankPerByte)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImageFillRectPerByte)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImageSize)->Arg(0)->Arg(1)->Iterations(1);

}  // namespace
