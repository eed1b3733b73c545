// CfgLoadFont: the font file named in the configuration, read through the host into the
// glyph area. The path, the file variable and the read count are members of the driver's
// data because the host fills them by address.
#include "config/config.h"
#include "frame/driver_state.h"
#include "host/host_services.h"
#include "hw/hw.h"

uint16_t CfgLoadFont() {
    FontLoadScratch& scratch = drv.fontLoad;
    const FarPtr path = hw::dataAddress(scratch.path);
    const FarPtr fileVariable = hw::dataAddress(&scratch.fileVariable);
    if (HostResolveFile(path, hw::dataAddress(drv.font.fontFile)) != 0) return 1;
    if (HostOpenFile(fileVariable, path) == 0) return 1;

    // The count of bytes actually read is not examined: a short read is accepted.
    const uint16_t glyphBytes = uint16_t(drv.font.glyphHeight * drv.font.glyphCount);
    const uint16_t readFailed = HostReadFile(scratch.fileVariable, glyphBytes, drv.font.glyphs,
                                             hw::dataAddress(&scratch.readCount)) != 0
                                    ? 1
                                    : 0;
    HostCloseFile(fileVariable);
    return readFailed;
}
