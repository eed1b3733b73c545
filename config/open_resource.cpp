// CfgOpenResource: bind the host's resource object and check its version.
#include "config/config.h"
#include "frame/driver_state.h"
#include "host/host_services.h"
#include "hw/hw.h"

int16_t CfgOpenResource(uint32_t resource) {
    ConfigState& state = drv.config;
    if (state.cfgOpen != 0) return CFG_ERR_ALREADY_OPEN;
    if (resource == 0) return CFG_ERR_NO_HANDLE;
    state.cfgBlockCount = 0;
    state.cfgObjectCount = 0;

    HostBindSlot(resource, RESOURCE_SLOT);
    state.cfgBase = HostSlotAddress(RESOURCE_SLOT);
    // A host that gives no address for the bound resource has no object to read.
    if (isNull(state.cfgBase)) return CFG_ERR_NO_MEMORY;
    // A resource too short for its header has no version to read: refused like a wrong one.
    if (hw::peekw(state.cfgBase) < CONFIG_HEADER_BYTES) return CFG_ERR_BAD_VERSION;
    if (hw::peekw(farAdd(state.cfgBase, 4)) != CONFIG_VERSION) return CFG_ERR_BAD_VERSION;

    state.cfgCursor = farAdd(state.cfgBase, CONFIG_HEADER_BYTES);
    state.cfgOpen = 1;
    return 0;
}
