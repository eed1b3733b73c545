#include "tools/run/session_entries.h"

namespace tools {

namespace {

// GetInfo's buffer and TextFit's word are supplied by the player; Open takes the
// configuration given on the command line.
constexpr SessionEntry ENTRIES[] = {
    {"GetInfo", 0, "", SessionResult::ScreenInfo},
    {"Open", 1, "", SessionResult::Word},
    {"Close", 2, "", SessionResult::Word},
    {"InvalidateBlanks", 3, "", SessionResult::Word},
    {"ReportTwo", 4, "", SessionResult::Word},
    {"SetPosition", 5, "ww", SessionResult::None},
    {"WriteText", 6, "tw", SessionResult::None},
    {"WriteField", 7, "twsw", SessionResult::None},
    {"SetBackground", 8, "www", SessionResult::None},
    {"FillBlank", 9, "www", SessionResult::None},
    {"Erase", 10, "ww", SessionResult::None},
    {"MoveBlock", 11, "wwww", SessionResult::None},
    {"TextWidth", 12, "t", SessionResult::Word},
    {"TextFit", 13, "tw", SessionResult::Fit},
    {"CursorOff", 14, "", SessionResult::None},
    {"CursorOn", 15, "", SessionResult::None},
    {"CursorShape", 16, "ww", SessionResult::None},
    {"DrawGraphic", 17, "d", SessionResult::Word},
    {"Relay68", 18, "www", SessionResult::DoubleWord},
    {"Relay64", 20, "ww", SessionResult::DoubleWord},
    {"ReturnZero", 21, "", SessionResult::Word},
    {"Nop", 22, "", SessionResult::None},
    {"SetRelayContext", 23, "p", SessionResult::Word},
    {"Relay6C", 24, "wwwwww", SessionResult::DoubleWord},
    {"Nop2", 25, "ww", SessionResult::None},
};

}  // namespace

const SessionEntry* findSessionEntry(const std::string& written) {
    const std::string name = written.rfind("Drv", 0) == 0 ? written.substr(3) : written;
    for (const SessionEntry& entry : ENTRIES)
        if (name == entry.name) return &entry;
    return nullptr;
}

const SessionEntry* sessionEntries(int& count) {
    count = int(sizeof(ENTRIES) / sizeof(ENTRIES[0]));
    return ENTRIES;
}

}  // namespace tools
