// The DOS host's service log, SERVICES.TXT: one line per call in the form the bench's run
// --trace writes (formats/service_log.h).
#include "dos/host_state.h"
#include "formats/service_log.h"
#include "hw/hw.h"

namespace dos::hostside {

namespace {

uint8_t byteAt(const void*, FarPtr at) { return hw::peekb(at); }
uint16_t wordAt(const void*, FarPtr at) { return hw::peekw(at); }

}  // namespace

void logCall(uint16_t offset, const char* name, const Words& words, uint32_t result) {
    if (host.log == nullptr) return;
    uint16_t pushed[16];
    const uint16_t count = words.count < 16 ? words.count : 16;
    for (uint16_t i = 0; i < count; ++i) pushed[i] = words[i];
    char line[2 * PATH_BYTES + 120];
    TextBuilder out(line, sizeof line);
    formats::serviceCallLine(out, formats::ServiceCallRecord{offset, name, pushed, count, result},
                             formats::ServiceMemory{nullptr, byteAt, wordAt},
                             formats::ServicePaths{});
    out.character('\n');
    host.log->write(out.str(), out.length());
}

}  // namespace dos::hostside
