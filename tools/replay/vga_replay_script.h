// Replay scripts: platform operations, one a line, played on a fresh adapter and BIOS.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ReplayOperation {
    enum class Kind { OutByte, OutWord, InByte, ReadByte, WriteByte, SetMode, GetMode, Palette };
    Kind kind = Kind::OutByte;
    int line = 0;
    uint32_t address = 0;  // port, or the linear address of SEG:OFF; the register for Palette
    uint32_t value = 0;    // byte or word written; the mode for SetMode
    std::string text;      // the address as written, for the printed result
};

// Parses the whole text first, so a bad line stops the replay before anything runs.
// error: "PATH:LINE: expected ..."
bool parseReplayScript(const std::string& path, const std::string& text,
                       std::vector<ReplayOperation>& operations, std::string& error);

}  // namespace tools
