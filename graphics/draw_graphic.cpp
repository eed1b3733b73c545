// DrvDrawGraphic: has the host's renderer draw one graphic object through the primitives,
// and GfxPresetRegisters, the register state the primitives rely on.
#include "frame/driver_state.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "host/host_services.h"
#include "hw/hw.h"
#include "hw/vga_regs.h"

namespace {

constexpr uint16_t GRAPHIC_DATA_OFFSET = 8;  // graphicData within GraphicParams

// Null when the host gives no address for the object.
FarPtr graphicParamsOf(uint32_t graphicObject) {
    HostBindSlot(graphicObject, RESOURCE_SLOT);
    const FarPtr object = HostSlotAddress(RESOURCE_SLOT);
    return isNull(object) ? NULL_FAR_PTR : farAdd(object, GRAPHIC_PARAMS_OFFSET);
}

bool graphicDataIsNull() {
    for (uint16_t i = GRAPHIC_DATA_OFFSET; i < GRAPHIC_PARAMS_BYTES; i = uint16_t(i + 1))
        if (drv.graphicParams[i] != 0) return false;
    return true;
}

}  // namespace

// Write mode 2 with function replace and all planes: a colour byte then paints the pixels
// the Bit Mask selects. The mode is written once with write mode 0 first, in this order.
void GfxPresetRegisters() {
    vga::writeSequencer(vga::SEQ_MAP_MASK, vga::MAP_MASK_ALL);
    vga::writeGraphics(vga::GC_DATA_ROTATE, vga::ROTATE_REPLACE);
    vga::writeGraphics(vga::GC_READ_MAP_SELECT, 0);
    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_0);
    vga::writeGraphics(vga::GC_BIT_MASK, 0xFF);
    vga::writeGraphics(vga::GC_ENABLE_SET_RESET, 0);
    vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_2);
}

uint16_t DrvDrawGraphic(uint32_t graphicObject) {
    const FarPtr driverCopy = hw::dataAddress(drv.graphicParams);
    // An object without an address has nothing to draw, as one without graphic data.
    const FarPtr params = graphicParamsOf(graphicObject);
    if (isNull(params)) return 0;
    hw::copyFar(driverCopy, params, GRAPHIC_PARAMS_BYTES);
    if (graphicDataIsNull()) return 0;

    GfxPresetRegisters();
    HostBeginGraphic(drv.deviceHandle, 0);
    const uint16_t result = HostRenderGraphic(drv.deviceHandle, driverCopy);
    // The renderer's services may move the object: its address is asked for again.
    const FarPtr movedParams = graphicParamsOf(graphicObject);
    if (!isNull(movedParams)) hw::copyFar(movedParams, driverCopy, GRAPHIC_PARAMS_BYTES);
    return result;
}
