// Plays a session on the loaded driver as the command line's run does: opens it with the
// configuration, makes each entry call, writes what the entries return, captures the screen
// before the last close (with /DUMP), closes, and reports what the host found.
#pragma once
#include <cstdint>

#include "dos/driver.h"

namespace dos {

struct PlayOptions {
    const char* sessionName = nullptr;  // for messages: the path, or "demo"
    const char* sessionPath = nullptr;  // null: sessionText
    const char* sessionText = nullptr;
    const char* configPath = nullptr;
    const char* dumpFolder = nullptr;   // null: no dump
    const char* resultsPath = nullptr;  // null: no results (the demo)
    bool waitForKey = false;            // the demo: before the last close
};

// Exit codes: 0 clean, 1 failed (message printed).
int playSession(const LoadedDriver& driver, const PlayOptions& options);

// The four planes, plane 0 first, as the window at A000h reads them through Read Map Select:
// 64 KB each, or with the adapter's bank register both banks, 128 KB each.
bool writePlanes(const char* path);

}  // namespace dos
