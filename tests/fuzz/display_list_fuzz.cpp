// Fuzz target: bytes as a graphic object's display list, drawn by the bench's renderer through
// the primitives of a driver opened on a strict bench. The first byte picks the shipped
// configuration; the rest is the list as the renderer finds it in memory (its count word,
// then the items), followed by zeros. Nothing may crash, and the driver's primitives may
// touch nothing outside what the driver was given, whatever the items say.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/entries.h"
#include "sim/machine.h"
#include "sim/renderer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint16_t GRAPHIC_OBJECT_BYTES = 0x15 + 12;  // up to the end of the parameter record
constexpr uint16_t GRAPHIC_DATA_AT = 0x15 + 8;
constexpr uint32_t LIST_BYTES = 0x10002;  // the longest list a count word can give
// Opening costs more than drawing; one open driver draws this many lists, then a fresh bench
// keeps the host's books short.
constexpr int RUNS_PER_BENCH = 256;

FarPtr farOf(uint32_t linear) { return FarPtr{uint16_t(linear & 15), uint16_t(linear >> 4)}; }

// One bench at a time: the native driver's state is one global.
struct Bench {
    Bench(const fuzz::ShippedData& shipped, size_t configIndex) : config(configIndex) {
        const fuzz::ShippedConfig& chosen = shipped.configs[configIndex];
        machine.bind();
        renderer.install(machine.host);
        machine.host.setFileRoot(shipped.fontDir);
        const uint32_t resource = machine.host.createResource(chosen.resource);
        const FarPtr table = machine.host.servicesTable();
        const uint32_t status = machine.gates.call(
            machine.entry(entry_slot::Open),
            std::vector<uint16_t>{table.segment, table.offset, uint16_t(resource >> 16),
                                  uint16_t(resource), 0, 0, 0});
        if (uint16_t(status) != 0)
            fuzz::failWith("display_list_fuzz", {chosen.name}, "the driver does not open");
        list = machine.memory.allocate(LIST_BYTES, sim::RegionOwner::TEST_BLOCK, "display list");
    }
    ~Bench() {
        machine.bind();
        machine.gates.call(machine.entry(entry_slot::Close), std::vector<uint16_t>{});
        machine.host.renderer = nullptr;
        const std::vector<std::string> report = machine.host.report();
        if (!report.empty())
            fuzz::failWith("display_list_fuzz", report, "the host's books do not balance");
    }

    sim::Machine machine;
    sim::Renderer renderer{machine.memory, machine.gates};
    size_t config;
    uint32_t list = 0;
    int runs = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ShippedData shipped;
    // Never destroyed: the host's tables, which a close would use, go first at exit.
    static Bench* bench = nullptr;
    if (size == 0) return 0;
    const size_t config = data[0] % shipped.configs.size();
    if (bench == nullptr || bench->runs == RUNS_PER_BENCH || bench->config != config) {
        delete bench;
        bench = new Bench(shipped, config);
    }
    ++bench->runs;
    sim::Machine& machine = bench->machine;
    machine.bind();

    // The list, and zeros after it: the block holds zeros wherever no list was written.
    const std::vector<uint8_t> list(data + 1, data + std::min<size_t>(size, LIST_BYTES + 1));
    machine.memory.hostWriteBytes(bench->list, list);
    std::vector<uint8_t> object(GRAPHIC_OBJECT_BYTES, 0);
    const FarPtr at = farOf(bench->list);
    object[GRAPHIC_DATA_AT] = uint8_t(at.offset);
    object[GRAPHIC_DATA_AT + 1] = uint8_t(at.offset >> 8);
    object[GRAPHIC_DATA_AT + 2] = uint8_t(at.segment);
    object[GRAPHIC_DATA_AT + 3] = uint8_t(at.segment >> 8);
    const uint32_t handle = machine.host.createGraphic(object);
    machine.gates.call(machine.entry(entry_slot::DrawGraphic),
                       std::vector<uint16_t>{uint16_t(handle >> 16), uint16_t(handle)});
    machine.host.dropObject(handle);  // the host's for the call only, as the players treat it
    machine.memory.hostWriteBytes(bench->list, std::vector<uint8_t>(list.size(), 0));
    if (machine.faults.count() != 0)
        fuzz::failWith("display_list_fuzz", machine.faults.lines(),
                       "drawing the list touched memory the driver was not given");
    return 0;
}
