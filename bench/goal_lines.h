// Goal lines: after the benchmark table, vgacell_bench prints one line per goal,
//   ratio NAME = X.XX (goal G)
// computed from the same run, so a reader sees at once which goals hold on this machine.
// Every goal is an upper bound: the goal holds when X.XX <= G.
//
// Ways to state one, from any bench/*.cpp:
//
//   // The ratio of two benchmarks' CPU time per iteration (the median of their repetitions
//   // when they repeat: ->Repetitions(5) steadies it), looked up once the run is over;
//   // nothing is printed when either did not run (a --benchmark_filter left it out). A
//   // benchmark is named as registered, with its arguments if any ("BM_Fill/64"), without
//   // "/repeats:N". The two should do the same work per iteration.
//   VGACELL_GOAL_RATIO("repaint/stores", "BM_Repaint", "BM_RepaintStores", 1.5);
//
//   // A figure measured inside a benchmark (e.g. instructions per row); the last call wins.
//   reportGoal("instructions/row", rows ? double(instructions) / rows : 0.0, 6.0);
//
// On a busy machine two benchmarks run one after the other can see different loads; a ratio
// of two workloads timed in alternation inside one benchmark (bench/paired_timing.h) and
// given to reportGoal holds steadier. bench/main.cpp runs the benchmarks and prints the lines.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct GoalLine {
    std::string name;
    double goal = 0;
    // A measured figure (reportGoal), or the names of the two benchmarks of a ratio.
    bool measuredDirectly = false;
    double measured = 0;
    std::string numerator;
    std::string denominator;
};

// In order of first registration; main() prints them after the run.
inline std::vector<GoalLine>& goalLines() {
    static std::vector<GoalLine> lines;
    return lines;
}

inline GoalLine& goalLine(const char* name) {
    for (GoalLine& line : goalLines())
        if (line.name == name) return line;
    GoalLine line;
    line.name = name;
    goalLines().push_back(line);
    return goalLines().back();
}

inline bool goalRatio(const char* name, const char* numerator, const char* denominator,
                      double goal) {
    GoalLine& line = goalLine(name);
    line.goal = goal;
    line.measuredDirectly = false;
    line.numerator = numerator;
    line.denominator = denominator;
    return true;
}

}  // namespace bench

inline void reportGoal(const char* name, double measured, double goal) {
    bench::GoalLine& line = bench::goalLine(name);
    line.goal = goal;
    line.measuredDirectly = true;
    line.measured = measured;
}

#define VGACELL_GOAL_CONCAT_(a, b) a##b
#define VGACELL_GOAL_NAME_(line) VGACELL_GOAL_CONCAT_(vgacellGoalRegistered, line)
#define VGACELL_GOAL_RATIO(name, numerator, denominator, goal)        \
    [[maybe_unused]] static const bool VGACELL_GOAL_NAME_(__LINE__) = \
        ::bench::goalRatio(name, numerator, denominator, goal)
