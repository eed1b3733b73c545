// Host service calls in the host's terms: one line per call with its arguments and result
// (`HostAllocMem 0x0032 -> 1234:0000`), and why an open failed, from the host's call log.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host_model.h"

namespace tools {

// What the player gave the host to resolve font names in, for the reasons of a failure.
struct FontSource {
    std::string folder;  // the --font-dir as given; empty: the shipped and embedded fonts
    std::vector<std::string> names;  // with no folder: the names the host can open
    std::string missingData;         // with no folder: why the shipped fonts are absent
};

// "HostResolveFile \"TERM8X14.FNT\" -> 0 \"fonts/TERM8X14.FNT\"". Paths in the folder the
// bench made for the shipped fonts read "(shipped fonts)/NAME", the same in every run.
std::string serviceCallText(sim::HostModel& host, const sim::HostServiceCall& call,
                            const FontSource& fonts);
// Whether the result is the service's failure value (a null block, a nonzero status, ...).
bool serviceCallFailed(const sim::HostServiceCall& call);

// "status 1 (font): HostResolveFile \"TERM8X16.FNT\": no such file in fonts/": what a
// nonzero DrvOpen status means, and the host service whose failure led to it (from log entry
// firstCall on: the first one made to fail, else the last one that failed). resource: the
// configuration the open was given.
std::string openFailureText(int16_t status, sim::HostModel& host, size_t firstCall,
                            const std::vector<uint8_t>& resource, const FontSource& fonts);

}  // namespace tools
