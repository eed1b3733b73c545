// vgacell_bench: the benchmark table, then one goal line per registered goal (goal_lines.h).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/goal_lines.h"

namespace {

// The console table as usual, and each benchmark's CPU seconds per iteration kept for the
// goal lines: the median aggregate when it repeats, else the mean of its iteration runs.
class GoalReporter : public benchmark::ConsoleReporter {
   public:
    explicit GoalReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A run that failed leaves no timing, so a ratio that depends on it alone is not
            // printed.
            if (run.error_occurred) continue;
            const benchmark::BenchmarkName& name = run.run_name;
            // Iteration runs and aggregates of one benchmark share this key, so both land in the
            // same entry.
            Timing& timing = timings_[name.args.empty() ? name.function_name
                                                        : name.function_name + "/" + name.args];
            // The adjusted time is in the benchmark's own unit; dividing by the multiplier brings
            // it back to seconds, so benchmarks shown in different units can be compared: 2.5 ms /
            // 1000 = 0.0025 s.
            const double seconds =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate) {
                // Mean, deviation and other aggregates are dropped here, so they never enter the
                // iteration sum.
                if (run.aggregate_name == "median") timing.median = seconds;
            } else {
                timing.iterationSum += seconds;
                ++timing.iterationRuns;
            }
        }
    }

    // Leaves seconds untouched when it returns false.
    bool secondsPerIteration(const std::string& name, double& seconds) const {
        const auto found = timings_.find(name);
        if (found == timings_.end()) return false;
        const Timing& timing = found->second;
        if (timing.median >= 0) {
            seconds = timing.median;
        } else if (timing.iterationRuns > 0) {
            seconds = timing.iterationSum / timing.iterationRuns;
        } else {
            return false;
        }
        return true;
    }

   private:
    struct Timing {
        // Negative means no median was seen; a real time of 0 still counts as one.
        double median = -1;
        double iterationSum = 0;
        int iterationRuns = 0;
    };
    std::map<std::string, Timing> timings_;
};

void printGoalLines(const GoalReporter& reporter) {
    bool first = true;
    for (const bench::GoalLine& line : bench::goalLines()) {
        double measured = line.measured;
        if (!line.measuredDirectly) {
            double numerator = 0;
            double denominator = 0;
            // A zero denominator also drops the line, which avoids a division by zero.
            if (!reporter.secondsPerIteration(line.numerator, numerator) ||
                !reporter.secondsPerIteration(line.denominator, denominator) || denominator <= 0)
                continue;
            measured = numerator / denominator;
        }
        // The blank line sets the goals apart from the table and appears only when a goal is
        // printed.
        if (first) std::printf("\n");
        first = false;
        std::printf("ratio %s = %.2f (goal %g)\n", line.name.c_str(), measured, line.goal);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Colour codes go only to a terminal; redirected output stays plain text.
    GoalReporter reporter(isatty(fileno(stdout)) ? GoalReporter::OO_Defaults
                                                 : GoalReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Must follow the run, which fills both the reporter's timings and the figures given to
    // reportGoal.
    printGoalLines(reporter);
    return 0;
}
