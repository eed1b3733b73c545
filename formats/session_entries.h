// What a session line may call: the rows of the entry table (frame/entries.h) that a session
// calls by name, with their parameters, what is printed of their result, and whether they
// may be called while the driver is closed. Freestanding.
#pragma once
#include <cstdint>

#include "frame/entries.h"

namespace formats {

enum class EntryResult : uint8_t { NONE, WORD, DOUBLE_WORD, SCREEN_INFO, FIT };
enum class EntryUse : uint8_t { OPEN, CLOSED, ALIAS };

// GetInfo's buffer and TextFit's word are supplied by the player; Open takes the
// configuration given on the command line.
struct EntryRow {
    const char* name;
    uint16_t slot;
    const char* params;  // the letters of frame/entries.h
    EntryResult result;
    bool callableClosed;
};

namespace detail {

struct TableRow {
    EntryRow row;
    EntryUse use;
};

#define VGACELL_SESSION_ROW_(X, slot, name, routine, words, params, result, use) \
    {{#name, slot, params, EntryResult::result, EntryUse::use == EntryUse::CLOSED}, EntryUse::use},
inline constexpr TableRow TABLE[] = {VGACELL_ENTRY_TABLE(VGACELL_SESSION_ROW_, )};
#undef VGACELL_SESSION_ROW_

constexpr uint16_t namedCount() {
    uint16_t n = 0;
    for (const TableRow& row : TABLE)
        if (row.use != EntryUse::ALIAS) ++n;
    return n;
}

template <uint16_t N>
struct Rows {
    EntryRow rows[N];
};

constexpr Rows<namedCount()> namedRows() {
    Rows<namedCount()> named{};
    uint16_t n = 0;
    for (const TableRow& row : TABLE)
        if (row.use != EntryUse::ALIAS) named.rows[n++] = row.row;
    return named;
}

inline constexpr Rows<namedCount()> NAMED = namedRows();

}  // namespace detail

// In slot order.
inline constexpr const EntryRow* ENTRY_ROWS = detail::NAMED.rows;
inline constexpr uint16_t ENTRY_ROW_COUNT = detail::namedCount();

// The row for a name as written, with or without the Drv prefix; null when there is none.
const EntryRow* findEntry(const char* name, uint16_t length);

}  // namespace formats
