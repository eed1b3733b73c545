// Placeholder until the open and close sequences land.
#include "frame/entries.h"

uint16_t DrvOpen(FarPtr, uint32_t, uint16_t, uint16_t, uint16_t) { return 1; }
uint16_t DrvClose() { return 0; }
