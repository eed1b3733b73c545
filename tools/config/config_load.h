// Loading a configuration for the tools: a binary resource or its JSON form.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Reads path; a file whose first non-blank character is '{' is built from JSON, any other
// is taken as a binary resource (it must hold at least the 8-byte header). Errors name the
// file (and for JSON the line and field).
bool loadConfig(const std::string& path, std::vector<uint8_t>& resource, std::string& error);

// Whole files as bytes; errors name the file.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace tools
