// FarCopy: the counted copy with which chunk data leaves the resource.
#include "config/config.h"
#include "hw/hw.h"

// Words first, as the driver's string move does; an odd count ends with one byte.
void FarCopy(FarPtr destination, FarPtr source, uint16_t count) {
    uint16_t words = uint16_t(count >> 1);
    while (words != 0) {
        hw::pokew(destination, hw::peekw(source));
        destination = farAdd(destination, 2);
        source = farAdd(source, 2);
        words = uint16_t(words - 1);
    }
    if ((count & 1) != 0) hw::pokeb(destination, hw::peekb(source));
}
