/*
 * Makes a picture of a frame by repeating or skipping whole source pixels, so no colours are
 * blended. framePicture works out the size and fills pixels and palette; writeFramePng encodes
 * that and writes it, and nothing is written when the encoding fails.
 */
#include "tools/run/picture.h"

#include "tools/common/files.h"

namespace tools {

sim::IndexedImage framePicture(const sim::Frame& frame, const PictureOptions& options) {
    // Keeps x / scale below from dividing by zero.
    const int scale = options.scale < 1 ? 1 : options.scale;
    sim::IndexedImage image;
    image.width = frame.width * scale;
    // The lines of a 200- or 350-line mode fill a 4:3 screen; the others have square pixels.
    const bool stretch = options.aspect && (frame.height == 200 || frame.height == 350);
    // A 640x350 frame at scale 2 becomes 1280 wide and 1280 * 3 / 4 = 960 high.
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
    std::vector<uint8_t> png;
    std::string why;
    if (!sim::encodeIndexedPng(framePicture(frame, options), png, &why)) {
        error = "cannot write " + outputName(path) + ": " + why;
        return false;
    }
    return writeOutputFile(path, png, error);
}

}  // namespace tools
