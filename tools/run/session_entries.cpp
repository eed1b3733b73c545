/*
 * Looks an entry name up in the shared table, where DrvWriteText finds the WriteText row and an
 * unknown name gives null, or returns the table whole.
 */
#include "tools/run/session_entries.h"

namespace tools {

const SessionEntry* findSessionEntry(const std::string& written) {
    const std::string name = written.rfind("Drv", 0) == 0 ? written.substr(3) : written;
    for (const SessionEntry& entry : session_table::ENTRY_ROWS)
        if (name == entry.name) return &entry;
    return nullptr;
}

const SessionEntry* sessionEntries(int& count) {
    count = session_table::ENTRY_ROW_COUNT;
    return session_table::ENTRY_ROWS;
}

}  // namespace tools
