// A session on the 16-bit image against the same session on the native build, in one run:
// the same entry calls through the entry table of a machine opened on the test configuration
// (80 x 25 cells of 14-line glyphs). Two sessions: 100 screens of text (25 lines of 80
// characters each, a new colour per line), and 200 scrolls (the screen moved up a line, a new
// last line written); the text session also on the image in Unicorn, the second engine. The
// set-up of a run alone: load, Open and Close. And the CPU time of an empty native
// `vgacell run`, process start included, which never loads Unicorn's library.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/goal_lines.h"
#include "frame/entries.h"
#include "sim/cpu_host.h"
#include "sim/machine.h"
#include "tools/config/config_builder.h"

extern char** environ;

namespace {

constexpr uint16_t COLUMNS = 80;
constexpr uint16_t ROWS = 25;
constexpr int SCREENS = 100;
constexpr int SCROLLS = 200;
constexpr int LINE_VARIANTS = 7;
constexpr double GOAL_SESSION = 5;
constexpr double GOAL_SCROLLS = 2;
constexpr double GOAL_SET_UP = 2;
constexpr double GOAL_INTERPRETER_UNICORN = 0.2;
constexpr double GOAL_EMPTY_RUN_MS = 10;

enum class Build { NATIVE, IMAGE, IMAGE_ON_UNICORN };

// A machine with the driver of one build opened, and lines of text in host memory.
struct OpenedMachine {
    sim::Machine machine;
    bool ready = false;
    std::vector<FarPtr> lines;

    explicit OpenedMachine(Build build) {
        machine.bind();
        std::string error;
        if (build != Build::NATIVE &&
            !sim::loadImageDriver(machine, VGACELL_IMAGE_PATH, error,
                                  build == Build::IMAGE ? sim::CpuEngineKind::INTERPRETER
                                                        : sim::CpuEngineKind::UNICORN))
            return;
        machine.host.addFile(tools::TEST_FONT_FILE, tools::testFont());
        const uint32_t resource = machine.host.createResource(tools::testConfiguration());
        const FarPtr table = machine.host.servicesTable();
        ready = call(entry_slot::Open, {table.segment, table.offset, uint16_t(resource >> 16),
                                        uint16_t(resource), 0, 0, 0}) == 0;
        for (int variant = 0; variant < LINE_VARIANTS; ++variant) {
            std::vector<uint8_t> text(COLUMNS);
            for (size_t i = 0; i < text.size(); ++i)
                text[i] = uint8_t(' ' + (variant * 7 + i) % 95);
            const uint32_t linear =
                machine.memory.allocate(COLUMNS, sim::RegionOwner::TEST_BLOCK, "line");
            machine.memory.hostWriteBytes(linear, text);
            lines.push_back(FarPtr{uint16_t(linear & 15), uint16_t(linear >> 4)});
        }
    }
    ~OpenedMachine() {
        if (ready) call(entry_slot::Close, {});
        sim::unloadImageDriver(machine);
    }
    uint32_t call(uint16_t slot, const std::vector<uint16_t>& words) {
        return machine.gates.call(machine.entry(slot), words) & 0xFFFF;
    }
    void writeLine(uint16_t row, int variant) {
        const FarPtr text = lines[size_t(variant % LINE_VARIANTS)];
        call(entry_slot::SetPosition, {0, row});
        call(entry_slot::WriteText, {COLUMNS, text.segment, text.offset, uint16_t(variant % 16)});
    }
};

const char* buildName(Build build) {
    return build == Build::NATIVE ? "native" : build == Build::IMAGE ? "image" : "unicorn";
}

template <typename Session>
void playSession(benchmark::State& state, Build build, Session session) {
    OpenedMachine opened(build);
    if (!opened.ready) {
        state.SkipWithError("the driver did not load or open");
        return;
    }
    state.SetLabel(buildName(build));
    for (auto _ : state) session(opened);
    if (opened.machine.faults.count() != 0)
        state.SkipWithError(opened.machine.faults.lines()[0].c_str());
}

void textScreens(OpenedMachine& opened) {
    for (int screen = 0; screen < SCREENS; ++screen)
        for (uint16_t row = 0; row < ROWS; ++row) opened.writeLine(row, screen + row);
}

void scrolls(OpenedMachine& opened) {
    for (int scroll = 0; scroll < SCROLLS; ++scroll) {
        opened.call(entry_slot::SetPosition, {0, 1});
        opened.call(entry_slot::MoveBlock, {COLUMNS, ROWS - 1, 0, 0});
        opened.writeLine(ROWS - 1, scroll);
    }
}

void BM_TextSessionNative(benchmark::State& state) {
    playSession(state, Build::NATIVE, textScreens);
}
void BM_TextSessionImage(benchmark::State& state) { playSession(state, Build::IMAGE, textScreens); }
void BM_TextSessionUnicorn(benchmark::State& state) {
    playSession(state, Build::IMAGE_ON_UNICORN, textScreens);
}
void BM_ScrollSessionNative(benchmark::State& state) { playSession(state, Build::NATIVE, scrolls); }
void BM_ScrollSessionImage(benchmark::State& state) { playSession(state, Build::IMAGE, scrolls); }

// A whole set-up per iteration: the machine, the driver loaded and opened, then closed.
void setUp(benchmark::State& state, Build build) {
    state.SetLabel(buildName(build));
    for (auto _ : state) {
        OpenedMachine opened(build);
        if (!opened.ready) {
            state.SkipWithError("the driver did not load or open");
            return;
        }
    }
}
void BM_SetUpNative(benchmark::State& state) { setUp(state, Build::NATIVE); }
void BM_SetUpImage(benchmark::State& state) { setUp(state, Build::IMAGE); }

BENCHMARK(BM_TextSessionNative)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_TextSessionImage)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_TextSessionUnicorn)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ScrollSessionNative)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ScrollSessionImage)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_SetUpNative)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_SetUpImage)->Unit(benchmark::kMillisecond)->Repetitions(3);
VGACELL_GOAL_RATIO("image/native session", "BM_TextSessionImage", "BM_TextSessionNative",
                   GOAL_SESSION);
VGACELL_GOAL_RATIO("image/native scrolls", "BM_ScrollSessionImage", "BM_ScrollSessionNative",
                   GOAL_SCROLLS);
VGACELL_GOAL_RATIO("image/native set-up", "BM_SetUpImage", "BM_SetUpNative", GOAL_SET_UP);
VGACELL_GOAL_RATIO("interpreter/unicorn session", "BM_TextSessionImage", "BM_TextSessionUnicorn",
                   GOAL_INTERPRETER_UNICORN);

// CPU milliseconds of `vgacell run` on an empty session (user and system time of the child),
// the least of the iterations: what starting the tool costs when nothing else does.
void BM_EmptyNativeRun(benchmark::State& state) {
    char path[] = "/tmp/vgacell-empty-session-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("cannot create the empty session file");
        return;
    }
    close(fd);
    std::string binary = VGACELL_BINARY;
    std::string command = "run";
    char* argv[] = {binary.data(), command.data(), path, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    double least = 1e9;
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, binary.c_str(), &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start vgacell");
            break;
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("vgacell run failed on the empty session");
            break;
        }
        const double ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        least = std::min(least, ms);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::remove(path);
    state.counters["child_cpu_ms"] = least;
    reportGoal("empty native run CPU ms", least, GOAL_EMPTY_RUN_MS);
}

BENCHMARK(BM_EmptyNativeRun)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
