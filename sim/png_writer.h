// Indexed PNG files: a picture of palette indices and its palette, written with libpng.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;   // width x height palette indices, row-major
    std::vector<uint8_t> palette;  // 3 bytes (R, G, B) per colour, at most 256 colours
};

// Encodes 4 bits per pixel for up to 16 colours, else 8. False with a message on failure.
bool encodeIndexedPng(const IndexedImage& image, std::vector<uint8_t>& png, std::string* error);
// The same, written to a file.
bool writeIndexedPng(const std::string& path, const IndexedImage& image, std::string* error);

// Reads an indexed (or grey) PNG back as indices and palette, for tests and golden images.
bool readIndexedPng(const std::string& path, IndexedImage* image, std::string* error);

}  // namespace sim
