// Placeholders until the graphics device code lands.
#include "frame/entries.h"
#include "graphics/graphics.h"

// Gives the entry points bodies that return at once, without touching drv or video memory:
// CfgBuildDevice yields 2, the value-returning others 0. A program may link one definition of each
// function, so these cannot be linked beside other bodies.
int16_t CfgBuildDevice(FarPtr) { return 2; }
void GfxPresetRegisters() {}
uint16_t DrvDrawGraphic(uint32_t) { return 0; }
uint32_t DrvRelay68(uint16_t, uint16_t, uint16_t) { return 0; }
uint32_t DrvRelay64(uint16_t, uint16_t) { return 0; }
uint32_t DrvRelay6C(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) { return 0; }
void GfxFillSpan(uint16_t, uint16_t, uint16_t, uint16_t) {}
void GfxFillRect(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {}
void GfxDrawLine(int16_t, int16_t, int16_t, int16_t, uint16_t) {}
void GfxDrawVLine(uint16_t, uint16_t, uint16_t, uint16_t) {}
void GfxPatternFill(uint16_t, uint16_t, uint16_t, uint16_t, FarPtr, uint16_t) {}
void GfxNop() {}
