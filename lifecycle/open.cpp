// DrvOpen: from the host's configuration resource to a blank graphics text screen.
#include "config/config.h"
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "host/host_services.h"
#include "hw/hw.h"
#include "text/cell_block.h"
#include "text/text.h"
#include "video/video.h"

namespace {

struct Query {
    uint16_t id;
    void* destination;
};

int16_t readConfiguration(uint32_t resource) {
    const Query queries[] = {
        {QUERY_SCREEN_INFO, &drv.screenInfo},
        {QUERY_MODE_MAIN, &drv.screenMode},
        {QUERY_EXTRA_MAIN, drv.open.modeExtra},
        {QUERY_FONT, &drv.font},
        {QUERY_DEVICE, &drv.deviceObject},
        {QUERY_PALETTE, drv.screenPalette.values},
        {QUERY_FG_COLORS, drv.open.foregroundColors},
        {QUERY_BG_COLORS, drv.open.backgroundColors},
    };
    int16_t status = CfgOpenResource(resource);
    for (const Query& query : queries) {
        if (status != 0) break;
        status = CfgQuery(query.id, hw::dataAddress(query.destination));
    }
    return status;
}

// The open sequence takes the resource over and gives it back whatever the outcome; its first
// word is the size it was created with. A host that gives no address for it fails the open,
// and still gets the resource back: with its size read where the configuration was opened,
// an address no renderer service has made stale since. False when the address was null.
bool releaseResource(uint32_t resource) {
    HostBindSlot(resource, RESOURCE_SLOT);
    const FarPtr address = HostSlotAddress(RESOURCE_SLOT);
    const FarPtr sizeAt = isNull(address) ? drv.config.cfgBase : address;
    if (!isNull(sizeAt)) HostFreeObject(resource, hw::peekw(sizeAt));
    return !isNull(address);
}

uint16_t failClosingConfiguration(uint16_t status) {
    CfgCloseResource();
    VidSetMode(drv.savedMode);
    return status;
}

uint16_t failClosingDevice(uint16_t status) {
    CfgCloseResource();
    HostCloseDevice(drv.deviceHandle);
    VidSetMode(drv.savedMode);
    return status;
}

void showBlankTextScreen() {
    const uint8_t* foreground = drv.open.foregroundColors;
    const uint8_t* background = drv.open.backgroundColors;
    VidSetMode(drv.screenMode);  // a line count without a mode leaves the saved mode on
    VidSetPalette(drv.blankPalette);
    VidClearScreen(drv.clearLength, background[0]);
    drv.cursor.cursorShown = 0;
    VidBuildColorCache(foreground, background, 8, 4);
    DrvSetPosition(0, 0);
    DrvFillBlank(drv.screenInfo.textColumns, uint16_t(drv.screenInfo.lastTextRow + 1), 0);
    // Built again: the fill may have painted over the cache lines of a tall text screen.
    VidBuildColorCache(foreground, background, 8, 4);
    DrvCursorShape(0, 1);
}

}  // namespace

uint16_t DrvOpen(FarPtr services, uint32_t resource, uint16_t, uint16_t, uint16_t) {
    drv.hostServices = services;
    if ((resource >> 16) == 0) return 1;

    VidSaveMode(drv.savedMode);
    VidSetMode(drv.savedMode);
    VidSetPalette(drv.blankPalette);  // every pixel shows DAC colour 0 until the last step

    int16_t status = readConfiguration(resource);
    if (!releaseResource(resource) && status == 0) status = CFG_ERR_NO_MEMORY;
    if (status != 0) return failClosingConfiguration(uint16_t(status));

    drv.deviceHandle = HostOpenDevice(drv.deviceObject, drv.deviceSecondArgument);
    if (drv.deviceHandle < 0) return failClosingConfiguration(2);

    // A font that does not fit the 16-bit block, or that the painters cannot paint, is
    // refused like a block the host could not give.
    if (!cellBlockFontFits(drv.font)) return failClosingDevice(1);
    drv.cellBlock = HostAllocMem(cellBlockBytes(drv.font));
    if (isNull(drv.cellBlock)) return failClosingDevice(1);

    drv.font.glyphs = farAdd(drv.cellBlock, CELL_AREA_BYTES);
    const uint16_t fontStatus = CfgLoadFont();
    if (fontStatus != 0) {
        HostFreeMem(drv.cellBlock, cellBlockBytes(drv.font));
        return failClosingDevice(fontStatus);
    }

    drv.rowBytes = uint16_t(drv.font.glyphHeight * LINE_BYTES);
    drv.clearLength = uint16_t(drv.open.modeExtra[4] | drv.open.modeExtra[5] << 8);
    drv.videoSegment = VIDEO_SEGMENT;
    HostMapSegment(hw::dataAddress(&drv.videoSegment), 0x10000);

    showBlankTextScreen();
    VidSetPalette(drv.screenPalette);
    VidEnableDisplay();
    return 0;
}
