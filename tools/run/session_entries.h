// What a session line may call: each entry's name, slot, parameters and what it prints.
#pragma once
#include <cstdint>
#include <string>

namespace tools {

enum class SessionResult { None, Word, DoubleWord, ScreenInfo, Fit };

// Parameters, one letter each: w word, s signed word, p far pointer, t text (a string
// standing for its byte length and its far pointer, or the two written out), d display list.
struct SessionEntry {
    const char* name;
    uint16_t slot;
    const char* params;
    SessionResult result;
};

constexpr uint16_t SLOT_OPEN = 1;
constexpr uint16_t SLOT_CLOSE = 2;

const SessionEntry* findSessionEntry(const std::string& name);
const SessionEntry* sessionEntries(int& count);

}  // namespace tools
