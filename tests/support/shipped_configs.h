// The shipped configurations (configs/*.json) as binary resources, in name order, and the
// shipped fonts they name, for tests that open the driver on every one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host_model.h"

namespace test {

struct ShippedConfiguration {
    std::string name;  // the file name without .json
    std::vector<uint8_t> resource;
};

// Fails the running test if a configuration does not build.
std::vector<ShippedConfiguration> shippedConfigurations();
// Every shipped font under the name the configurations give it.
void addShippedFonts(sim::HostModel& host);

}  // namespace test
