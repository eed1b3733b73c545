// The native hw backend's link to the bench: the machine that hw:: calls reach.
#pragma once

namespace sim {
class Machine;
}

namespace hw::native {

void bindMachine(sim::Machine* machine);
sim::Machine* boundMachine();

}  // namespace hw::native
