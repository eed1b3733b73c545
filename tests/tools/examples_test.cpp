// The sessions in examples/ run clean, and the same on the native build and on the 16-bit image
// in each CPU (the bench's interpreter and Unicorn).
#include <gtest/gtest.h>

#include "tests/tools/command_line.h"

namespace {

using tools_test::CommandLine;
using tools_test::CommandResult;

class Examples : public CommandLine {};

TEST_F(Examples, EachRunsCleanOnTheNativeBuildAndBothCpus) {
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(VGACELL_SOURCE_DIR) + "/examples")) {
        if (entry.path().extension() != ".txt") continue;
        ++count;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string outputs = " --planes " + path("p.bin") + " --cells " + path("c.bin");
        const CommandResult native = run("run " + entry.path().string() + outputs, false);
        ASSERT_EQ(native.status, 0) << native.output;
        const std::vector<uint8_t> planes = bytes("p.bin");
        const std::vector<uint8_t> cells = bytes("c.bin");
        for (const char* cpu : {"interpreter", "unicorn"}) {
            SCOPED_TRACE(cpu);
            const CommandResult image = run("run " + entry.path().string() + outputs + " --image " +
                                                std::string(VGACELL_IMAGE_PATH) + " --cpu " + cpu,
                                            false);  // a sanitizer build reports on standard error
            ASSERT_EQ(image.status, 0) << image.output;
            EXPECT_EQ(image.output, native.output);
            EXPECT_EQ(bytes("p.bin"), planes);
            EXPECT_EQ(bytes("c.bin"), cells);
        }
    }
    EXPECT_GE(count, 5);
}

}  // namespace
