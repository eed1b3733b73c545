// DrvClose: the saved mode again, and everything the open obtained given back.
#include "config/config.h"
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "host/host_services.h"
#include "text/cell_block.h"
#include "video/video.h"

uint16_t DrvClose() {
    VidSetMode(drv.savedMode);
    HostFreeMem(drv.cellBlock, cellBlockBytes(drv.font));
    CfgCloseResource();
    HostCloseDevice(drv.deviceHandle);
    HostUnmapSegment(drv.videoSegment);
    return 0;
}
