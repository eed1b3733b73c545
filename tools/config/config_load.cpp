#include "tools/config/config_load.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/config/config_image.h"
#include "tools/config/config_json.h"

namespace tools {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) error = path + ": read failed";
    return !failed;
}

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) error = path + ": write failed";
    return written && closed;
}

bool loadConfig(const std::string& path, std::vector<uint8_t>& resource, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, error)) return false;
    size_t first = 0;
    while (first < bytes.size() && std::strchr(" \t\r\n", bytes[first]) != nullptr &&
           bytes[first] != 0)
        ++first;
    if (first < bytes.size() && bytes[first] == '{')
        return buildConfigJson(path, std::string(bytes.begin(), bytes.end()), resource, error);
    ConfigImage image;
    if (!parseImage(bytes, image, error)) {
        error = path + ": " + error;
        return false;
    }
    resource = std::move(bytes);
    return true;
}

}  // namespace tools
