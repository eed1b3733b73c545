#include "tools/common/message_text.h"

#include <cstdio>

namespace tools {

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

}  // namespace tools
