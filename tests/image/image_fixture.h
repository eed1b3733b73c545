// A bench machine with the 16-bit image loaded in place of the native driver: the same
// host, adapter and BIOS models, reached by the emulated CPU.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "sim/cpu_host.h"
#include "tests/support/bench.h"

namespace test {

class ImageBench {
   public:
    explicit ImageBench(BenchOptions options = {}) : bench_(options) {
        std::string error;
        loaded_ = sim::loadImageDriver(bench_.machine(), VGACELL_IMAGE_PATH, error);
        EXPECT_TRUE(loaded_) << error;
    }
    ~ImageBench() { sim::unloadImageDriver(bench_.machine()); }

    Bench& bench() { return bench_; }
    sim::CpuHost& cpu() { return *sim::imageDriverHost(bench_.machine()); }
    bool loaded() const { return loaded_; }

   private:
    Bench bench_;
    bool loaded_ = false;
};

}  // namespace test
