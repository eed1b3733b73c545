// The entry thunk keeps the 32-bit stack slots 4-aligned, whatever the word count and the
// host's SP: in the demo on Unicorn, which reaches the bench with the two halves of every
// dword read that straddles a dword boundary, no pop, return, popad or leave reads such a
// dword. (What is left are reads of two-word values that lie at even addresses: far pointers
// and the argument words as the host pushed them.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/demo_session.h"
#include "sim/cpu_unicorn.h"
#include "tools/run/run_options.h"

namespace {

TEST(StackAlignment, TheDemoSplitsNoDwordItPops) {
    tools::RunOptions options;
    options.imagePath = VGACELL_IMAGE_PATH;
    options.cpuEngine = "unicorn";
    options.printResults = false;
    sim::SplitDwordReads& split = sim::unicornSplitDwordReads();
    split = {};
    ASSERT_EQ(playSessionText(options, "demo", DEMO_SESSION_TEXT, "demo"), 0);
    size_t popped = 0;
    for (const sim::SplitDwordReads::Read& read : split.first) {
        EXPECT_NE(read.instruction, 0u)
            << std::hex << "a split dword read at " << read.at << " that no instruction explains";
        if (read.popsTheStack && ++popped <= 5)
            ADD_FAILURE() << std::hex << "a dword popped from " << read.at
                          << " by the instruction at " << read.instruction;
    }
    EXPECT_EQ(popped, 0u) << "of " << split.count << " split dword reads";
    EXPECT_EQ(split.first.size(), split.count);
}

}  // namespace
