#include "tools/run/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools {

sim::IndexedImage framePicture(const sim::Frame& frame, const PictureOptions& options) {
    const int scale = options.scale < 1 ? 1 : options.scale;
    sim::IndexedImage image;
    image.width = frame.width * scale;
    // The lines of a 200- or 350-line mode fill a 4:3 screen; the others have square pixels.
    const bool stretch = options.aspect && (frame.height == 200 || frame.height == 350);
    image.height = stretch ? image.width * 3 / 4 : frame.height * scale;
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        const int sourceY = int(int64_t(y) * frame.height / image.height);
        const uint8_t* row = frame.pixels.data() + size_t(sourceY) * size_t(frame.width);
        uint8_t* out = image.pixels.data() + size_t(y) * size_t(image.width);
        for (int x = 0; x < image.width; ++x) out[x] = row[x / scale];
    }
    for (const auto& colour : frame.rgb)
        image.palette.insert(image.palette.end(), colour, colour + 3);
    return image;
}

bool writeFramePng(const std::string& path, const sim::Frame& frame, const PictureOptions& options,
                   std::string& error) {
    const std::string target = path == "-" ? "/dev/stdout" : path;
    // The system's reason when the file cannot be made; the PNG writer gives none.
    if (std::FILE* file = std::fopen(target.c_str(), "wb"))
        std::fclose(file);
    else
        return error = "cannot write " + path + ": " + std::strerror(errno), false;
    std::string why;
    if (sim::writeIndexedPng(target, framePicture(frame, options), &why)) return true;
    error = why;
    return false;
}

}  // namespace tools
