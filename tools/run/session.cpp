#include "tools/run/session.h"

#include <algorithm>
#include <sstream>

#include "formats/session_entries.h"
#include "formats/session_line.h"
#include "tools/common/message_text.h"
#include "tools/common/suggest.h"

namespace tools {

namespace {

std::vector<std::string> entryNames() {
    std::vector<std::string> names;
    for (uint16_t i = 0; i < formats::ENTRY_ROW_COUNT; ++i)
        names.push_back(formats::ENTRY_ROWS[i].name);
    return names;
}

// The reader's refusal of a name, with the entries it may stand for ("writetext").
std::string withSuggestion(const std::string& message) {
    const std::string refused = "expected an entry name, found '";
    if (message.rfind(refused, 0) != 0 || message.back() != '\'') return message;
    const std::string word = message.substr(refused.size(), message.size() - refused.size() - 1);
    return message + didYouMean(word, entryNames());
}

// The names of each entry's number arguments, in the order the host pushes them, for the
// help (the entry table itself has only their kinds).
struct NumberNames {
    const char* entry;
    const char* names[6];
};
constexpr NumberNames NUMBER_NAMES[] = {
    {"SetPosition", {"COLUMN", "ROW"}},
    {"WriteText", {"COLOUR"}},
    {"WriteField", {"COLOUR", "LEAD", "WIDTH"}},
    {"SetBackground", {"WIDTH", "ROWS", "GROUP"}},
    {"FillBlank", {"WIDTH", "ROWS", "GROUP"}},
    {"Erase", {"WIDTH", "ROWS"}},
    {"MoveBlock", {"WIDTH", "ROWS", "COLUMN", "ROW"}},
    {"TextFit", {"WIDTH"}},
    {"CursorShape", {"SHAPE", "SPARE"}},
    {"Relay68", {"W1", "W2", "W3"}},
    {"Relay64", {"W1", "W2"}},
    {"Relay6C", {"W1", "W2", "W3", "W4", "W5", "W6"}},
    {"Nop2", {"IGNORED1", "IGNORED2"}},
};

std::string numberName(const char* entry, int index) {
    for (const NumberNames& row : NUMBER_NAMES)
        if (std::string(row.entry) == entry && index < 6 && row.names[index] != nullptr)
            return row.names[index];
    return "WORD";
}

// The call the reader made of a line into the session's own form.
SessionCall sessionCall(const formats::ReaderCall& read, const std::string& line) {
    SessionCall call;
    call.entry = read.entry->name;
    call.slot = read.entry->slot;
    for (uint16_t i = 0; i < read.argCount; ++i) {
        const formats::ReaderArg& from = read.args[i];
        SessionArg arg;
        arg.value = from.value;
        if (from.kind == formats::ArgKind::POINTER) arg.kind = SessionArg::Kind::Pointer;
        if (from.kind == formats::ArgKind::BYTES) {
            arg.kind = SessionArg::Kind::Bytes;
            arg.bytes.assign(read.bytes + from.bytesAt,
                             read.bytes + from.bytesAt + from.bytesLength);
        }
        call.args.push_back(std::move(arg));
    }
    if (read.entry->params[0] == 'd') call.displayList = line.substr(read.listAt, read.listLength);
    return call;
}

// The line up to a '#' outside quotes, without the blanks around it.
std::string withoutComment(const std::string& line) {
    bool quoted = false;
    size_t end = 0;
    for (; end < line.size(); ++end) {
        if (quoted && line[end] == '\\') {
            ++end;
        } else if (line[end] == '"') {
            quoted = !quoted;
        } else if (!quoted && line[end] == '#') {
            break;
        }
    }
    const size_t first = line.find_first_not_of(" \t");
    const size_t last = line.find_last_not_of(" \t", end == 0 ? 0 : end - 1);
    return first == std::string::npos || last == std::string::npos || last < first
               ? ""
               : line.substr(first, last - first + 1);
}

}  // namespace

bool parseSession(const std::string& path, const std::string& text, Session& session,
                  std::string& error) {
    session.path = path;
    session.calls.clear();
    // A DOS end-of-file byte (^Z) as the last byte ends the text, as DOS text files carry it.
    std::istringstream in(!text.empty() && text.back() == '\x1A' ? text.substr(0, text.size() - 1)
                                                                 : text);
    std::string line;
    int number = 0;
    std::vector<uint8_t> storage;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto fail = [&](const std::string& message) {
            error = path + ":" + std::to_string(number) + ": " + message;
            return false;
        };
        storage.assign(line.size() + 2, 0);
        formats::ReaderCall read;
        read.bytes = storage.data();
        read.bytesCapacity = uint32_t(storage.size());
        char message[512];
        // The display list is the player's to report, after the whole session has parsed.
        if (!formats::readSessionLine(line.data(), uint32_t(line.size()), read, message,
                                      sizeof message) &&
            !read.listFailed)
            return fail(withSuggestion(shownMessage(message)));
        if (read.entry == nullptr) continue;
        SessionCall call = sessionCall(read, line);
        call.line = number;
        call.text = withoutComment(line);
        session.calls.push_back(std::move(call));
    }
    return true;
}

std::string sessionEntryList() {
    const formats::EntryRow* entries = formats::ENTRY_ROWS;
    std::string list;
    for (uint16_t i = 0; i < formats::ENTRY_ROW_COUNT; ++i) {
        list += "  ";
        list += entries[i].name;
        int numbers = 0;
        for (const char* p = entries[i].params; *p; ++p) {
            switch (*p) {
                case 'w':
                case 's':
                    // Appended apart: GCC 12 at -O3 sees an overlapping copy in a literal +
                    // temporary string that cannot overlap.
                    list += ' ';
                    list += numberName(entries[i].name, numbers++);
                    break;
                case 'p':
                    list += " CONTEXT";
                    break;
                case 't':
                    list += " \"TEXT\"";
                    break;
                case 'd':
                    list += " [ITEM; ITEM; ...]";
                    break;
            }
        }
        list += "\n";
    }
    list += "(numbers are words, LEAD is signed; CONTEXT is SEG:OFF or a \"STRING\")\n";
    return list;
}

}  // namespace tools
