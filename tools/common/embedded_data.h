// The bytes of the embedded default configuration and font, in a source file that the
// build generates from configs/ and fonts/ (see the end of CMakeLists.txt).
#pragma once
#include <cstddef>
#include <cstdint>

namespace tools::embedded {

extern const char* const CONFIG_NAME;  // the file it came from, for messages
extern const uint8_t CONFIG_JSON[];
extern const size_t CONFIG_JSON_BYTES;
extern const uint8_t FONT[];
extern const size_t FONT_BYTES;

}  // namespace tools::embedded
