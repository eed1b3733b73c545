// What each byte of the modelled address space is to the driver: one byte per address in
// AddressSpace's kind table. Freestanding, so the native backend's inline accessors can test
// a byte's kind in the core's own code.
#pragma once
#include <cstdint>

namespace sim {

enum MemoryKind : uint8_t {
    KIND_UNLENT,     // lent to nobody: a fault in strict mode
    KIND_RAM,        // lent plain memory
    KIND_READ_ONLY,  // lent for reading only
    KIND_VIDEO,      // the adapter's window
    KIND_DATA,       // the driver's data segment, backed by the DriverState
};

}  // namespace sim
