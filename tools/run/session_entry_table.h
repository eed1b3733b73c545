// What a session line may call: each entry's name, slot, parameters and what it prints. One
// table for the command line's session reader (tools/run/session_entries.h) and the DOS host's
// (dos/session_reader.h); freestanding, since the 16-bit host compiles it too.
#pragma once
#include <cstdint>

namespace session_table {

enum class EntryResult : uint8_t { NONE, WORD, DOUBLE_WORD, SCREEN_INFO, FIT };

// Parameters, one letter each: w word, s signed word, p far pointer, t text (a string standing
// for its byte length and its far pointer, or the two written out), d display list.
struct EntryRow {
    const char* name;
    uint16_t slot;
    const char* params;
    EntryResult result;
};

constexpr uint16_t SLOT_OPEN = 1;
constexpr uint16_t SLOT_CLOSE = 2;

// GetInfo's buffer and TextFit's word are supplied by the player; Open takes the
// configuration given on the command line.
inline constexpr EntryRow ENTRY_ROWS[] = {
    {"GetInfo", 0, "", EntryResult::SCREEN_INFO},
    {"Open", 1, "", EntryResult::WORD},
    {"Close", 2, "", EntryResult::WORD},
    {"InvalidateBlanks", 3, "", EntryResult::WORD},
    {"ReportTwo", 4, "", EntryResult::WORD},
    {"SetPosition", 5, "ww", EntryResult::NONE},
    {"WriteText", 6, "tw", EntryResult::NONE},
    {"WriteField", 7, "twsw", EntryResult::NONE},
    {"SetBackground", 8, "www", EntryResult::NONE},
    {"FillBlank", 9, "www", EntryResult::NONE},
    {"Erase", 10, "ww", EntryResult::NONE},
    {"MoveBlock", 11, "wwww", EntryResult::NONE},
    {"TextWidth", 12, "t", EntryResult::WORD},
    {"TextFit", 13, "tw", EntryResult::FIT},
    {"CursorOff", 14, "", EntryResult::NONE},
    {"CursorOn", 15, "", EntryResult::NONE},
    {"CursorShape", 16, "ww", EntryResult::NONE},
    {"DrawGraphic", 17, "d", EntryResult::WORD},
    {"Relay68", 18, "www", EntryResult::DOUBLE_WORD},
    {"Relay64", 20, "ww", EntryResult::DOUBLE_WORD},
    {"ReturnZero", 21, "", EntryResult::WORD},
    {"Nop", 22, "", EntryResult::NONE},
    {"SetRelayContext", 23, "p", EntryResult::WORD},
    {"Relay6C", 24, "wwwwww", EntryResult::DOUBLE_WORD},
    {"Nop2", 25, "ww", EntryResult::NONE},
};
inline constexpr uint16_t ENTRY_ROW_COUNT = sizeof(ENTRY_ROWS) / sizeof(ENTRY_ROWS[0]);

}  // namespace session_table
