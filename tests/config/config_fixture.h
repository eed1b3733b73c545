// A bench with the host's services in place for calling the configuration routines
// directly, and helpers to open a resource made from bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "config/config.h"
#include "frame/driver_state.h"
#include "hw/hw.h"
#include "tests/support/bench.h"
#include "tools/config/config_builder.h"

namespace test {

class ConfigBench {
   public:
    ConfigBench() { drv.hostServices = bench.host().servicesTable(); }

    int16_t open(const std::vector<uint8_t>& resource) {
        handle = bench.host().createResource(resource);
        return CfgOpenResource(handle);
    }
    // Where a chunk lies in the resource (the walk's 16-bit position), or -1 for null.
    int position(FarPtr chunk) const {
        if (isNull(chunk)) return -1;
        return int(linearAddress(chunk) - linearAddress(drv.config.cfgBase));
    }
    // Host-side write into the open resource, for changing it under the driver's cache.
    void poke(uint16_t position, const std::vector<uint8_t>& bytes) {
        bench.write(farAdd(drv.config.cfgBase, position), bytes);
    }

    Bench bench;
    uint32_t handle = 0;
};

}  // namespace test
