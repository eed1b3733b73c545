// Host failures reproduced from the command line, and a run that always says what became of
// its outputs and of what the driver was given.
#include <gtest/gtest.h>

#include "host/host_services.h"
#include "tests/tools/command_line.h"
#include "tools/common/embedded_defaults.h"
#include "tools/run/session_player.h"

namespace {

using tools_test::CommandLine;
using tools_test::CommandResult;

class HostFaults : public CommandLine {};

TEST_F(HostFaults, FailOptionsReproduceAHostFailure) {
    const std::string session = file("s.txt", "DrawGraphic rect 0 0 8 2 4\n");
    const struct {
        const char* options;
        int status;
        const char* output;
    } cases[] = {
        {"--fail HostOpenDevice", 1,
         "the driver did not open: status 2 (device): HostOpenDevice: failed on request"},
        {"--fail ResolveFile", 1,
         "status 1 (font): HostResolveFile \"TERM8X14.FNT\": failed on request"},
        {"--fail hostreadfile:1", 1, "status 1 (font): HostReadFile: failed on request"},
        // The fourth block is the cellBlock; the first ones belong to the graphics device.
        {"--fail HostAllocMem:4", 1, "status 1 (memory): HostAllocMem: failed on request"},
        {"--fail HostAllocMem:1", 1,
         "status 2 (memory for the graphics device): HostAllocMem: failed on request"},
        {"--fail HostAllocMem:5", 0, "DrawGraphic = 0"},  // the open asks for four blocks
        {"--fail-call 1", 1, "HostBindSlot: failed on request"},
        {"--fail HostRenderGraphic", 0, "DrawGraphic = 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const CommandResult r = run("run " + session + " " + c.options);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    }
}

// The outputs show the screen as it stood before the last close, whether the session ends
// open or closed; with no screen at all the run says so and fails.
TEST_F(HostFaults, OutputsOfASessionThatEndsClosed) {
    const std::string text = "FillBlank 10 2 1\nWriteText \"Hi\" 7\n";
    const std::string outputs = " --png OUT.png --planes OUT.planes --cells OUT.cells";
    const auto play = [&](const std::string& name, const std::string& session,
                          const std::string& options) {
        std::string args = "run " + file(name + ".txt", session) + options;
        for (size_t at; (at = args.find("OUT")) != std::string::npos;)
            args.replace(at, 3, path(name));
        return run(args);
    };
    ASSERT_EQ(play("open", text, outputs).status, 0);
    const CommandResult closed = play("closed", text + "Close\nReportTwo\n", outputs);
    EXPECT_EQ(closed.status, 0) << closed.output;
    for (const char* output : {".png", ".planes", ".cells"}) {
        EXPECT_FALSE(bytes(std::string("open") + output).empty()) << output;
        EXPECT_EQ(bytes(std::string("closed") + output), bytes(std::string("open") + output))
            << output;
    }
    const CommandResult never = play("never", text, outputs + " --fail HostOpenDevice");
    EXPECT_EQ(never.status, 1);
    EXPECT_NE(never.output.find("cannot write " + path("never") +
                                ".png: the driver never opened, so there is no screen to show"),
              std::string::npos)
        << never.output;
}

// What the host model holds against the run is printed even when the first open fails.
TEST(HostReport, IsPrintedAfterAFailedFirstOpen) {
    sim::Machine machine;
    machine.bind();
    // An object the host expects back that nobody will return: its line must reach the report.
    machine.host.createResource(tools::embeddedConfig());
    tools::PlayerOptions options;
    options.configuration = tools::embeddedConfig();
    options.failures.push_back({HOST_OPEN_DEVICE, 0});
    tools::SessionPlayer player(machine, options, nullptr);
    tools::Session session;
    std::vector<std::string> problems;
    EXPECT_FALSE(player.play(session, problems));
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].rfind("the driver did not open: status 2", 0), 0u) << problems[0];
    EXPECT_NE(problems[1].find("not given back"), std::string::npos) << problems[1];
}

}  // namespace
