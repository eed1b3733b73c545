// Input quoted in an error message: raw bytes escaped so the message stays text, and a huge
// token cut so the message stays a line.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

constexpr size_t SHOWN_TOKEN_BYTES = 40;

// "abc", "\xEF", "12345678901234567890123456789012345678901... (50000000 bytes)".
std::string shownText(std::string_view text, size_t most = SHOWN_TOKEN_BYTES);
// A reader's message with its raw bytes escaped and each 'quoted' token cut as above (a
// token the message was cut inside runs to its end).
std::string shownMessage(std::string_view message);

}  // namespace tools
