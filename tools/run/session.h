// Session files: one driver entry call per line, with its arguments as the host pushes them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// One argument as written: a word, a far pointer (SEG:OFF), or the bytes of a string, which
// the player places in host memory and passes by far pointer.
struct SessionArg {
    enum class Kind { Word, Pointer, Bytes };
    Kind kind = Kind::Word;
    uint32_t value = 0;          // Word: the word; Pointer: segment << 16 | offset
    std::vector<uint8_t> bytes;  // Bytes
};

struct SessionCall {
    int line = 0;
    std::string text;              // the line as written, without its comment
    std::string entry;             // the entry's name without the Drv prefix: "WriteText"
    uint16_t slot = 0;             // entry table slot; Open and Close too
    std::vector<SessionArg> args;  // in push order, strings standing for length and pointer
    std::string displayList;       // DrawGraphic: the items as written
};

struct Session {
    std::string path;
    std::vector<SessionCall> calls;
};

// Parses the whole text first, so that a bad line stops the session before anything is drawn.
// error: "PATH:LINE: expected ..."
bool parseSession(const std::string& path, const std::string& text, Session& session,
                  std::string& error);

// The names a session may call, for --help.
std::string sessionEntryList();

}  // namespace tools
