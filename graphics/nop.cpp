// GfxNop: the device's sixth primitive, which the renderer may call and which draws nothing.
#include "frame/entries.h"

void GfxNop() {}
