// Two workloads timed in alternation, one run of each per round, so that a busy machine
// slows both alike: the ratio of their costs is the median of the rounds' ratios, which a
// round disturbed by another process barely moves.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

class PairedTiming {
   public:
    template <typename First, typename Second>
    void round(First first, Second second) {
        const auto start = Clock::now();
        first();
        const auto middle = Clock::now();
        second();
        const auto end = Clock::now();
        const double firstSeconds = std::chrono::duration<double>(middle - start).count();
        const double secondSeconds = std::chrono::duration<double>(end - middle).count();
        firstTotal_ += firstSeconds;
        secondTotal_ += secondSeconds;
        if (secondSeconds > 0) ratios_.push_back(firstSeconds / secondSeconds);
    }

    // first / second: the median over the rounds.
    double ratio() {
        if (ratios_.empty()) return 0;
        const auto middle = ratios_.begin() + ratios_.size() / 2;
        std::nth_element(ratios_.begin(), middle, ratios_.end());
        return *middle;
    }
    size_t rounds() const { return ratios_.size(); }
    double firstSeconds() const { return firstTotal_; }
    double secondSeconds() const { return secondTotal_; }

   private:
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios_;
    double firstTotal_ = 0;
    double secondTotal_ = 0;
};

}  // namespace bench
