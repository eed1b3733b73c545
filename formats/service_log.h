// The service log: one line per host service call, its name, its arguments in calling order
// and the result as the driver reads it ("HostAllocMem 0x0032 -> 104A:0000"). The bench's
// run --trace and the DOS host's SERVICES.TXT write the same lines, so that the two logs
// compare once pointers and paths are set aside. Freestanding.
#pragma once
#include <cstdint>

#include "formats/text_builder.h"
#include "hw/far_ptr.h"

namespace formats {

// Where the log reads what the driver's arguments point at.
struct ServiceMemory {
    const void* context;
    uint8_t (*byteAt)(const void* context, FarPtr at);
    uint16_t (*wordAt)(const void* context, FarPtr at);
};

struct ServiceCallRecord {
    uint16_t offset;        // in the HostServices table
    const char* name;       // "HostAllocMem"
    const uint16_t* words;  // the argument words in push order
    uint16_t count;
    uint32_t result;
};

// How the log shows the paths of opened files: those under folder read shownAs then the rest
// of the path. A null folder shows every path as the driver gave it.
struct ServicePaths {
    const char* folder = nullptr;
    const char* shownAs = nullptr;
};

// The line, without a newline, appended to out.
void serviceCallLine(TextBuilder& out, const ServiceCallRecord& call, const ServiceMemory& memory,
                     const ServicePaths& paths);

}  // namespace formats
