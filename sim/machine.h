// One modelled PC with the driver's host: the address space, the adapter, its BIOS, the
// far-call gates, the host application and the natively loaded driver. bind() makes it the
// machine that the core's hw:: calls reach.
#pragma once
#include <cstdint>

#include "sim/address_space.h"
#include "sim/driver_loader.h"
#include "sim/far_gates.h"
#include "sim/host_model.h"
#include "sim/vga_model.h"
#include "sim/video_bios.h"

namespace sim {

struct MachineOptions {
    bool strict = true;
};

class Machine {
   public:
    explicit Machine(MachineOptions options = {});
    ~Machine();  // unbinds itself
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void bind();
    static Machine* bound();

    // Declaration order is construction order: each part needs the ones above it.
    FaultLog faults;
    VgaModel vga;
    AddressSpace memory{vga, faults};
    VideoBios bios{vga, memory.ram()};
    FarGates gates{memory, faults};
    HostModel host{memory, gates, faults};
    DriverImage driver;

    // The far pointer in the loaded entry table at slot, as the host reads it.
    FarPtr entry(uint16_t slot);
};

}  // namespace sim
