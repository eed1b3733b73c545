#include "dos/vga_replay.h"

#include "dos/output.h"

namespace dos {

int replayVga(const char*, const char*) {
    say("VCHOST: /VGA is not built yet");
    return 1;
}

}  // namespace dos
