// VCHOST /VGA: replays a `vgacell vga replay` operations file on the adapter and writes what
// its reads returned (READS.TXT, the lines the replay command prints) and the planes
// (PLANES.BIN, 64 KB each through Read Map Select).
#pragma once

namespace dos {

int replayVga(const char* scriptPath, const char* outputFolder);

}  // namespace dos
