/*
 * Makes input fit to be quoted in an error message by escaping bytes outside printable ASCII and
 * cutting long pieces. shownText treats one piece; shownMessage splits a finished message at its
 * single quotes and passes the pieces to shownText, with a limit only for the quoted ones.
 */
#include "tools/common/message_text.h"

#include <cstdio>

namespace tools {

// The limit counts input bytes, not characters shown: 40 bytes of 0xEF become 160 characters
// before the note with the full size.
std::string shownText(std::string_view text, size_t most) {
    std::string shown;
    for (size_t i = 0; i < text.size() && i < most; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(c));
            shown += escape;
        } else {
            shown += char(c);
        }
    }
    if (text.size() > most) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

std::string shownMessage(std::string_view message) {
    std::string shown;
    size_t at = 0;
    while (at < message.size()) {
        const size_t open = message.find('\'', at);
        if (open == std::string_view::npos) {
            // The message's own length as the limit means that text outside quotes is escaped but
            // not cut.
            shown += shownText(message.substr(at), message.size());
            break;
        }
        shown += shownText(message.substr(at, open + 1 - at), message.size());
        size_t close = message.find('\'', open + 1);
        const bool closed = close != std::string_view::npos;
        if (!closed) close = message.size();
        const std::string_view token = message.substr(open + 1, close - open - 1);
        // Cut inside, the token's length is not known: only that it goes on.
        if (closed || token.size() <= SHOWN_TOKEN_BYTES)
            shown += shownText(token);
        else
            shown += shownText(token.substr(0, SHOWN_TOKEN_BYTES), SHOWN_TOKEN_BYTES) + "...";
        if (closed) shown += '\'';
        // For an unclosed token close is the message size, so this steps past the end and the loop
        // stops.
        at = close + 1;
    }
    return shown;
}

}  // namespace tools
