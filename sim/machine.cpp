/*
 * Puts one modelled PC together, setting strict mode and installing the host table before the
 * driver is loaded, and unbinds it on destruction only if it is still the bound machine.
 */
#include "sim/machine.h"

#include "hw/native/backend.h"

namespace sim {

Machine::Machine(MachineOptions options) {
    memory.setStrict(options.strict);
    host.install();
    driver = loadDriverNatively(memory, gates);
}

Machine::~Machine() {
    if (bound() == this) hw::native::bindMachine(nullptr);
}

void Machine::bind() { hw::native::bindMachine(this); }

Machine* Machine::bound() { return hw::native::boundMachine(); }

FarPtr Machine::entry(uint16_t slot) {
    // Four bytes per entry, offset word first: slot 3 is read at 12 and 14.
    const uint32_t at = linearAddress(driver.entryTable()) + slot * 4u;
    return FarPtr{memory.hostReadWord(at), memory.hostReadWord(at + 2)};
}

}  // namespace sim
