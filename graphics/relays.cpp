// DrvRelay64, DrvRelay68, DrvRelay6C: words passed straight on to three renderer services,
// behind the device handle; the service's result comes back untouched.
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "host/host_services.h"

uint32_t DrvRelay64(uint16_t w1, uint16_t w2) { return HostGfx64(drv.deviceHandle, w1, w2); }

uint32_t DrvRelay68(uint16_t w1, uint16_t w2, uint16_t w3) {
    return HostGfx68(drv.deviceHandle, w1, w2, w3, drv.relayContext);
}

uint32_t DrvRelay6C(uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4, uint16_t w5, uint16_t w6) {
    return HostGfx6C(drv.deviceHandle, w1, w2, w3, w4, w5, w6, drv.relayContext);
}
