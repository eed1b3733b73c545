/*
 * Turns the text of a replay script into a list of operations. readReplayLine reads a single line;
 * parseReplayScript feeds it the lines, copies what it read into the caller's vector and puts path
 * and line number before its message. The first bad line ends the parse with false. Operations
 * from the lines before it stay in the vector, so the list is whole only when the result is true.
 */
#include "tools/replay/vga_replay_script.h"

#include <algorithm>
#include <sstream>

#include "formats/replay_line.h"
#include "tools/common/message_text.h"

namespace tools {

namespace {

ReplayOperation::Kind kindOf(formats::ReplayKind kind) {
    using Kind = ReplayOperation::Kind;
    switch (kind) {
        case formats::ReplayKind::OUT_BYTE:
            return Kind::OutByte;
        case formats::ReplayKind::OUT_WORD:
            return Kind::OutWord;
        case formats::ReplayKind::IN_BYTE:
            return Kind::InByte;
        case formats::ReplayKind::READ_BYTE:
            return Kind::ReadByte;
        case formats::ReplayKind::WRITE_BYTE:
            return Kind::WriteByte;
        case formats::ReplayKind::SET_MODE:
            return Kind::SetMode;
        case formats::ReplayKind::GET_MODE:
            return Kind::GetMode;
        case formats::ReplayKind::PALETTE:
            break;
    }
    // PALETTE leaves the switch and shares this return, so a value comes back on every path.
    return Kind::Palette;
}

}  // namespace

bool parseReplayScript(const std::string& path, const std::string& text,
                       std::vector<ReplayOperation>& operations, std::string& error) {
    // A DOS end-of-file byte (^Z) as the last byte ends the text, as DOS text files carry it.
    std::istringstream lines(
        !text.empty() && text.back() == '\x1A' ? text.substr(0, text.size() - 1) : text);
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        // Blank and comment lines count too, so the number in a message is the line's place in the
        // text.
        ++lineNumber;
        const auto fail = [&](const std::string& message) {
            error = path + ":" + std::to_string(lineNumber) + ": " + message;
            return false;
        };
        // The reader stops at the comment; what is before it must fit its 16-bit lengths.
        const size_t length = std::min(line.find('#'), line.size());
        // The cast to uint16_t below would cut a longer length down: 65536 would be passed as 0.
        if (length > 0xFFFF)
            return fail("expected a line of at most 65535 bytes before its comment");
        formats::ReplayOperation read;
        bool blank = false;
        char message[256];
        if (!formats::readReplayLine(line.data(), uint16_t(length), read, blank, message,
                                     sizeof message))
            return fail(shownMessage(message));
        if (blank) continue;
        ReplayOperation operation;
        operation.kind = kindOf(read.kind);
        operation.line = lineNumber;
        operation.address = read.address;
        operation.value = read.value;
        // The operation gets its own copy, since the next getline overwrites the buffer the line
        // was read from.
        if (read.text != nullptr) operation.text.assign(read.text, read.textLength);
        operations.push_back(operation);
    }
    return true;
}

}  // namespace tools
