/*
 * Defines the shared driver state, constant-initialized so no startup code builds it.
 */
#include "frame/driver_state.h"

constinit DriverState drv{};
