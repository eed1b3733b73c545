// The JSON form of each chunk the driver knows: which fields its data holds and how they
// are written. Any chunk may also be written as plain hex bytes.
#pragma once
#include <cstdint>
#include <string>

#include "tools/common/json.h"
#include "tools/config/config_builder.h"
#include "tools/config/config_fields.h"

namespace tools {

struct ChunkCodec {
    uint16_t tag;
    const char* name;
    // Adds the data's fields to the object and returns the number of data bytes they
    // describe, or -1 when the data has no form in these fields.
    long (*decode)(const Bytes& data, json::Value& object);
    // Lays the data out from the object's fields.
    bool (*encode)(FieldReader& fields, Bytes& data);
};

// TAG_PATTERNS, in config_pattern_codec.cpp: patterns drawn as rows of '#' and '.'.
long decodePatterns(const Bytes& data, json::Value& object);
bool encodePatterns(FieldReader& fields, Bytes& data);

const ChunkCodec* codecForTag(uint16_t tag);
const ChunkCodec* codecForName(const std::string& name);

}  // namespace tools
