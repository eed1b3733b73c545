// The JSON form of a configuration resource, both ways. The form keeps everything that
// makes the binary what it is (chunk order, extra bytes, the size word, trailing bytes),
// so that dumping a resource and building the dump gives back the same bytes.
#pragma once
#include <string>

#include "tools/common/json.h"
#include "tools/config/config_builder.h"
#include "tools/config/config_image.h"

namespace tools {

json::Value imageToJson(const ConfigImage& image);
// file names the source in errors ("configs/x.json:12: field ...").
bool imageFromJson(const std::string& file, const json::Value& document, ConfigImage& image,
                   std::string& error);

// Whole documents: JSON text to resource bytes and back.
bool buildConfigJson(const std::string& file, const std::string& text, Bytes& resource,
                     std::string& error);
bool dumpConfigJson(const Bytes& resource, std::string& text, std::string& error);

}  // namespace tools
