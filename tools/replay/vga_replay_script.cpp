// The replay script's grammar: `outb PORT VALUE`, `outw PORT VALUE`, `inb PORT`, `rb SEG:OFF`,
// `wb SEG:OFF VALUE`, `bios setmode M`, `bios getmode`, `bios palette REG VALUE`; numbers
// decimal or 0x hex, SEG:OFF hex; `#` starts a comment.
#include "tools/replay/vga_replay_script.h"

#include <sstream>

#include "tools/common/message_text.h"

namespace tools {

namespace {

using Kind = ReplayOperation::Kind;

struct LineError {
    std::string message;
};

bool parseDigits(const std::string& digits, int base, uint32_t& value) {
    if (digits.empty() || digits.size() > 8) return false;
    value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * uint32_t(base) + uint32_t(digit);
    }
    return true;
}

// Decimal or 0x hex, no greater than limit.
bool parseNumber(const std::string& word, uint32_t limit, uint32_t& value) {
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    return parseDigits(hex ? word.substr(2) : word, hex ? 16 : 10, value) && value <= limit;
}

bool parseHexWord(std::string word, uint32_t& value) {
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        word = word.substr(2);
    return word.size() <= 4 && parseDigits(word, 16, value);
}

// SEG:OFF in hex, to a linear address wrapped at 1 MB as on a machine without A20.
bool parseFarAddress(const std::string& word, uint32_t& linear) {
    const auto colon = word.find(':');
    uint32_t segment = 0;
    uint32_t offset = 0;
    if (colon == std::string::npos || !parseHexWord(word.substr(0, colon), segment) ||
        !parseHexWord(word.substr(colon + 1), offset))
        return false;
    linear = (segment * 16 + offset) & 0xFFFFF;
    return true;
}

std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream stream(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

void expectCount(const std::vector<std::string>& words, size_t count, const char* form) {
    if (words.size() != count) throw LineError{std::string("expected '") + form + "'"};
}

uint32_t number(const std::string& word, uint32_t limit, const char* what) {
    uint32_t value = 0;
    if (!parseNumber(word, limit, value)) {
        std::ostringstream message;
        message << "expected " << what << " (0-0x" << std::hex << limit << "), got '"
                << shownText(word) << "'";
        throw LineError{message.str()};
    }
    return value;
}

uint32_t farAddress(const std::string& word) {
    uint32_t linear = 0;
    if (!parseFarAddress(word, linear))
        throw LineError{"expected an address SEG:OFF in hex, got '" + shownText(word) + "'"};
    return linear;
}

ReplayOperation parseBios(const std::vector<std::string>& words) {
    ReplayOperation operation;
    const std::string call = words.size() > 1 ? words[1] : "";
    if (call == "setmode") {
        expectCount(words, 3, "bios setmode MODE");
        operation.kind = Kind::SetMode;
        operation.value = number(words[2], 0xFF, "a mode");
    } else if (call == "getmode") {
        expectCount(words, 2, "bios getmode");
        operation.kind = Kind::GetMode;
    } else if (call == "palette") {
        expectCount(words, 4, "bios palette REGISTER VALUE");
        operation.kind = Kind::Palette;
        operation.address = number(words[2], 0x14, "a palette register");
        operation.value = number(words[3], 0xFF, "a byte");
    } else {
        throw LineError{"expected 'setmode', 'getmode' or 'palette' after 'bios', got '" +
                        shownText(call) + "'"};
    }
    return operation;
}

ReplayOperation parseWords(const std::vector<std::string>& words) {
    ReplayOperation operation;
    const std::string& verb = words[0];
    if (verb == "outb" || verb == "outw") {
        const bool word = verb == "outw";
        expectCount(words, 3, word ? "outw PORT VALUE" : "outb PORT VALUE");
        operation.kind = word ? Kind::OutWord : Kind::OutByte;
        operation.address = number(words[1], 0xFFFF, "a port");
        operation.value = number(words[2], word ? 0xFFFF : 0xFF, word ? "a word" : "a byte");
    } else if (verb == "inb") {
        expectCount(words, 2, "inb PORT");
        operation.kind = Kind::InByte;
        operation.address = number(words[1], 0xFFFF, "a port");
    } else if (verb == "rb" || verb == "wb") {
        const bool write = verb == "wb";
        expectCount(words, write ? 3 : 2, write ? "wb SEG:OFF VALUE" : "rb SEG:OFF");
        operation.kind = write ? Kind::WriteByte : Kind::ReadByte;
        operation.address = farAddress(words[1]);
        operation.text = words[1];
        if (write) operation.value = number(words[2], 0xFF, "a byte");
    } else if (verb == "bios") {
        operation = parseBios(words);
    } else {
        throw LineError{"expected an operation (outb, outw, inb, rb, wb, bios), got '" +
                        shownText(verb) + "'"};
    }
    return operation;
}

}  // namespace

bool parseReplayScript(const std::string& path, const std::string& text,
                       std::vector<ReplayOperation>& operations, std::string& error) {
    std::istringstream lines(text);
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        const std::vector<std::string> words = splitWords(line);
        if (words.empty()) continue;
        try {
            ReplayOperation operation = parseWords(words);
            operation.line = lineNumber;
            operations.push_back(operation);
        } catch (const LineError& failure) {
            error = path + ":" + std::to_string(lineNumber) + ": " + failure.message;
            return false;
        }
    }
    return true;
}

}  // namespace tools
