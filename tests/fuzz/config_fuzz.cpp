// Fuzz target: arbitrary bytes as a configuration file: the tools' check of its size word,
// then as the host's configuration resource object on the bench, opened and asked every
// query, then closed. Nothing may crash, and the driver may read or write nothing outside
// what it was given: any fault of the strict memory model, any far-call fault and any host
// bookkeeping problem aborts the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "config/config.h"
#include "frame/driver_state.h"
#include "host/host_services.h"
#include "hw/hw.h"
#include "sim/machine.h"
#include "tools/config/config_load.h"

namespace {

constexpr uint16_t QUERIES[] = {
    QUERY_SCREEN_INFO, QUERY_MODE_ALT,   QUERY_MODE_MAIN, QUERY_AUX_PAIRS,
    QUERY_EXTRA_ALT,   QUERY_EXTRA_MAIN, QUERY_AUX_TABLE, QUERY_FONT,
    QUERY_FG_COLORS,   QUERY_BG_COLORS,  QUERY_PALETTE,   0x15,
};
constexpr uint32_t RECORD_BYTES = 32;
// Booting a machine costs more than a run; one serves this many inputs, then a fresh one
// keeps the host's books short.
constexpr int RUNS_PER_MACHINE = 256;

[[noreturn]] void failWith(const std::vector<std::string>& lines, const char* what) {
    std::fprintf(stderr, "config_fuzz: %s\n", what);
    for (const std::string& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
    std::abort();
}

FarPtr farOf(uint32_t linear) { return FarPtr{uint16_t(linear & 15), uint16_t(linear >> 4)}; }

struct Bench {
    sim::Machine machine;
    FarPtr record =
        farOf(machine.memory.allocate(RECORD_BYTES, sim::RegionOwner::TEST_BLOCK, "record"));
    int runs = 0;
};

sim::Machine& freshEnough(std::unique_ptr<Bench>& bench) {
    if (!bench || bench->runs == RUNS_PER_MACHINE) bench = std::make_unique<Bench>();
    ++bench->runs;
    bench->machine.bind();
    bench->machine.host.log.clear();
    drv = DriverState{};
    drv.hostServices = bench->machine.host.servicesTable();
    return bench->machine;
}

// What the open sequence does with the resource, short of the mode set and the font.
void exercise(uint32_t resource, FarPtr record) {
    if (CfgOpenResource(resource) == 0) {
        for (uint16_t id : QUERIES) CfgQuery(id, record);
        CfgQuery(QUERY_DEVICE, hw::dataAddress(&drv.deviceObject));
        CfgFindChunk(TAG_END);
    }
    HostBindSlot(resource, RESOURCE_SLOT);
    HostFreeObject(resource, hw::peekw(HostSlotAddress(RESOURCE_SLOT)));
    CfgCloseResource();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as a file the tools are given: its size word, which the driver trusts for
    // the resource's length, is the tools' to check against the file's length.
    std::vector<uint8_t> resource(data, data + (size < 0xFFFF ? size : 0xFFFF));
    std::string refusal;
    const bool accepted = tools::checkSizeWord("fuzz.res", resource, refusal);
    const bool agrees =
        resource.size() >= 2 && size_t(resource[0] | resource[1] << 8) == resource.size();
    if (accepted != agrees) failWith({refusal}, "the size-word check let a file through wrongly");
    // A refused file reaches the driver only as the host would make it: the word its length.
    if (resource.size() < 2) resource.resize(2, 0);
    resource[0] = uint8_t(resource.size());
    resource[1] = uint8_t(resource.size() >> 8);

    static std::unique_ptr<Bench> bench;
    sim::Machine& machine = freshEnough(bench);
    exercise(machine.host.createResource(resource), bench->record);

    if (machine.faults.count() != 0) failWith(machine.faults.lines(), "the bench recorded faults");
    const std::vector<std::string> problems = machine.host.report();
    if (!problems.empty()) failWith(problems, "the host's books do not balance");
    return 0;
}
