// The entries that answer constants or only store: they touch no screen state.
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "hw/hw.h"

void DrvGetInfo(FarPtr buffer) {
    hw::copyFar(buffer, hw::dataAddress(&drv.screenInfo), SCREEN_INFO_BYTES);
}

uint16_t DrvReportTwo() { return 2; }

uint16_t DrvReturnZero() { return 0; }

void DrvNop() {}

void DrvNop2(uint16_t, uint16_t) {}

uint16_t DrvSetRelayContext(FarPtr context) {
    drv.relayContext = context;
    return 0;
}
