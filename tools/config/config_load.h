// Loading a configuration for the tools: a binary resource or its JSON form.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/files.h"

namespace tools {

// The two forms of a configuration file. A binary resource carries the version word 0x0103
// at offset 4; its first byte is the low byte of its size and may be anything, '{' included.
// The JSON form is text whose first non-blank character (after a UTF-8 byte-order mark) is
// '{'; text never holds the control bytes 03 01 at offset 4, so the two cannot be confused.
enum class ConfigForm { RESOURCE, JSON, NEITHER };
ConfigForm configFormOf(const std::vector<uint8_t>& bytes);

// Reads path in either form (a resource must hold at least the 8-byte header). Errors name
// the file (and for JSON the line and field); a file of neither form is refused.
bool loadConfig(const std::string& path, std::vector<uint8_t>& resource, std::string& error);
// Whether the resource's size word (its first word, which the driver trusts for its length)
// is the number of its bytes; error names both and the file.
bool checkSizeWord(const std::string& path, const std::vector<uint8_t>& resource,
                   std::string& error);
// Builds path, which must be the JSON form; anything else is refused with its reason.
bool buildConfigFile(const std::string& path, std::vector<uint8_t>& resource, std::string& error);

}  // namespace tools
