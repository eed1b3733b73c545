// Fuzz target: bytes as a session file, read and played as `vgacell run` plays it, natively on
// a strict bench. Comment lines at the start choose what the command line would:
//   #!config vga200-80x25     a shipped configuration (default: the first)
//   #!fail HostAllocMem       every call of that host service fails (HostAllocMem:2: its 2nd)
//   #!fail-call 7             the 7th service call fails
// Nothing may crash; the host's books must balance after every session; and a session that
// hands the driver no SEG:OFF pointer of its own choosing must cause no fault of the strict
// memory model (with one, the driver reads where it was told, which may be anywhere).
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "sim/machine.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/run/session.h"
#include "tools/run/session_player.h"

namespace {

struct Directives {
    std::string config;
    std::string failService;
    uint64_t failCall = 0;
};

Directives readDirectives(const std::string& text) {
    Directives directives;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line) && line.rfind("#!", 0) == 0) {
        std::istringstream words(line.substr(2));
        std::string name, value;
        words >> name >> value;
        if (name == "config") directives.config = value;
        if (name == "fail") directives.failService = value;
        if (name == "fail-call") directives.failCall = std::strtoull(value.c_str(), nullptr, 10);
    }
    return directives;
}

// "#!fail NAME" or "#!fail NAME:N", as --fail takes them.
void addFailure(tools::PlayerOptions& options, const Directives& directives) {
    options.failCall = directives.failCall;
    const std::string& text = directives.failService;
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const uint64_t call =
        colon == std::string::npos ? 0 : std::strtoull(text.c_str() + colon + 1, nullptr, 10);
    for (uint16_t offset = 0; offset < HOST_SERVICES_BYTES; offset += 2) {
        const char* service = sim::HostModel::serviceName(offset);
        if (service != nullptr && name == service)
            options.failures.push_back(tools::ServiceFailure{offset, call});
    }
}

bool handsOverPointers(const tools::Session& session) {
    for (const tools::SessionCall& call : session.calls)
        for (const tools::SessionArg& arg : call.args)
            if (arg.kind == tools::SessionArg::Kind::Pointer) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ShippedData shipped;
    const std::string text(reinterpret_cast<const char*>(data), size);
    tools::Session session;
    std::string error;
    if (!tools::parseSession("fuzz", text, session, error)) return 0;
    const Directives directives = readDirectives(text);
    const fuzz::ShippedConfig* config = shipped.find(directives.config);
    if (config == nullptr) config = &shipped.configs.front();

    sim::Machine machine;
    machine.bind();
    tools::PlayerOptions options;
    addFailure(options, directives);
    options.configuration = config->resource;
    options.fontDir = shipped.fontDir;
    tools::SessionPlayer player(machine, options, nullptr);
    if (!player.check(session, error)) return 0;
    std::vector<std::string> problems;
    player.play(session, problems);

    const std::vector<std::string> report = machine.host.report();
    if (!report.empty()) fuzz::failWith("session_fuzz", report, "the host's books do not balance");
    if (machine.faults.count() != 0 && !handsOverPointers(session))
        fuzz::failWith("session_fuzz", machine.faults.lines(),
                       "the driver faulted on memory the session never pointed it at");
    return 0;
}
