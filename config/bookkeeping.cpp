// The books of what the configuration obtained from the host, and their return at close.
#include "config/config.h"
#include "frame/driver_state.h"
#include "host/host_services.h"
#include "hw/hw.h"

// The only producer, the device build, records one object and three blocks per open
// resource; a fourth record would mean the build ran twice, and a silent drop would leak
// the host's memory, so it stops the driver instead.
void CfgRecordObject(uint32_t handle, uint16_t size) {
    ConfigState& state = drv.config;
    VGACELL_ASSERT(state.cfgObjectCount < CFG_OBJECT_CAPACITY);
    state.cfgObjects[state.cfgObjectCount] = CfgObjectRecord{handle, size};
    state.cfgObjectCount = uint16_t(state.cfgObjectCount + 1);
}

void CfgRecordBlock(FarPtr address, uint32_t size) {
    ConfigState& state = drv.config;
    VGACELL_ASSERT(state.cfgBlockCount < CFG_BLOCK_CAPACITY);
    state.cfgBlocks[state.cfgBlockCount] = CfgBlockRecord{address, size};
    state.cfgBlockCount = uint16_t(state.cfgBlockCount + 1);
}

// Objects before blocks, each table last record first. The resource itself went back to
// the host in the open sequence, so it is not freed here.
int16_t CfgCloseResource() {
    ConfigState& state = drv.config;
    while (state.cfgObjectCount > 0) {
        state.cfgObjectCount = uint16_t(state.cfgObjectCount - 1);
        const CfgObjectRecord& record = state.cfgObjects[state.cfgObjectCount];
        HostFreeObject(record.handle, record.size);
    }
    while (state.cfgBlockCount > 0) {
        state.cfgBlockCount = uint16_t(state.cfgBlockCount - 1);
        const CfgBlockRecord& record = state.cfgBlocks[state.cfgBlockCount];
        HostFreeMem(record.address, record.size);
    }
    state.cfgOpen = 0;
    return 0;
}
