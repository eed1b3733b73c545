// The screen as a picture for looking at: exact pixels by default, enlarged by whole pixels,
// and the 200- and 350-line modes drawn at the 4:3 shape a monitor gives them.
#pragma once
#include <string>

#include "sim/png_writer.h"
#include "sim/vga_model.h"

namespace tools {

struct PictureOptions {
    int scale = 1;        // each pixel becomes scale x scale
    bool aspect = false;  // 200- and 350-line modes stretched to 4:3
};

sim::IndexedImage framePicture(const sim::Frame& frame, const PictureOptions& options);
// An indexed PNG whose pixel indices are the pixel values; "-" is standard output.
bool writeFramePng(const std::string& path, const sim::Frame& frame, const PictureOptions& options,
                   std::string& error);

}  // namespace tools
