// What a session line may call: each entry's name, slot, parameters and what it prints.
#pragma once
#include <cstdint>
#include <string>

#include "tools/run/session_entry_table.h"

namespace tools {

using SessionResult = session_table::EntryResult;
using SessionEntry = session_table::EntryRow;
using session_table::SLOT_CLOSE;
using session_table::SLOT_OPEN;

const SessionEntry* findSessionEntry(const std::string& name);
const SessionEntry* sessionEntries(int& count);

}  // namespace tools
