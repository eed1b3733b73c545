// A configuration resource as its parts, so that any binary resource can be taken apart
// and put together again byte for byte: the header words, the chunks in order, the
// TAG_END chunk, and whatever bytes follow the list (or could not be read as chunks).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/config/config_builder.h"

namespace tools {

constexpr size_t MAX_RESOURCE_BYTES = 0xFFFF;

struct ConfigImage {
    std::optional<uint16_t> sizeWord;  // none: the resource's real size
    uint16_t reserved2 = 0;
    uint16_t version = 0x0103;
    uint16_t reserved6 = 0;
    std::vector<BuilderChunk> chunks;
    bool end = true;         // a TAG_END chunk closes the list
    uint16_t endLength = 0;  // its length word, never read by the driver
    Bytes trailing;          // after the end chunk, or from the first chunk that did not fit
};

// Fails only on a resource too short for its header or too long for 16-bit offsets.
bool parseImage(const Bytes& resource, ConfigImage& image, std::string& error);
// Fails when the result would exceed MAX_RESOURCE_BYTES.
bool serializeImage(const ConfigImage& image, Bytes& resource, std::string& error);

}  // namespace tools
