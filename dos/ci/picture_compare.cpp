// Compares an emulator's picture of the screen with the bench's, at the DAC's 6 bits per
// component: emulators and the bench widen DAC values to 8 bits differently, and the low two
// bits are all they add.
//
//   vgacell_picture_compare SCREEN.png BENCH.png [--plane-enable MASK] [--plant X Y]
//
// BENCH.png is `vgacell run --png`'s indexed picture, whose indices are the pixel values.
// SCREEN.png may be any PNG; a picture twice as tall as the bench's is the 200-line mode
// double-scanned, and each of its row pairs is compared with one bench row. --plane-enable
// shows the bench's picture as an adapter with that colour plane enable would (the bench's
// own being 0x0F): each pixel value is masked before its colour is looked up. --plant changes
// the screen's pixel (X, Y) by one step of red before comparing, to show that a difference
// of one pixel is caught.
// Exit 0: equal; 1: a difference or a file that cannot be read; 2: usage.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int SHOWN_DIFFERENCES = 10;

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;            // 1: indices into palette; 3: RGB
    std::vector<uint8_t> bytes;  // row-major, channels bytes a pixel
    std::vector<uint8_t> palette;
};

// Reads a PNG as 8-bit RGB, or with indexed=true as 8-bit indices and its palette.
bool readPng(const std::string& path, bool indexed, Picture& picture, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        error = path + ": not a PNG that can be read";
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    if (indexed) {
        png_colorp colours = nullptr;
        int count = 0;
        if (colourType != PNG_COLOR_TYPE_PALETTE || !png_get_PLTE(png, info, &colours, &count)) {
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(file);
            error = path + ": expected an indexed PNG, as vgacell run --png writes";
            return false;
        }
        for (int i = 0; i < count; ++i)
            picture.palette.insert(picture.palette.end(),
                                   {colours[i].red, colours[i].green, colours[i].blue});
        png_set_packing(png);
        picture.channels = 1;
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        picture.channels = 3;
    }
    png_read_update_info(png, info);
    picture.width = int(png_get_image_width(png, info));
    picture.height = int(png_get_image_height(png, info));
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != size_t(picture.width) * size_t(picture.channels)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        error = path + ": unexpected pixel layout";
        return false;
    }
    picture.bytes.resize(rowBytes * size_t(picture.height));
    std::vector<png_bytep> rows(size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) rows[size_t(y)] = &picture.bytes[rowBytes * size_t(y)];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

int usage() {
    std::fputs(
        "usage: vgacell_picture_compare SCREEN.png BENCH.png [--plane-enable MASK] [--plant X "
        "Y]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    unsigned planeEnable = 0x0F;
    long plantX = -1, plantY = -1;
    const auto number = [](const char* text, long& value) {
        char* end = nullptr;
        value = std::strtol(text, &end, 0);
        return *text != '\0' && *end == '\0' && value >= 0;
    };
    for (int i = 3; i < argc;) {
        const std::string option = argv[i];
        long value = 0;
        if (option == "--plane-enable" && i + 1 < argc && number(argv[i + 1], value) &&
            value <= 0x0F) {
            planeEnable = unsigned(value);
            i += 2;
        } else if (option == "--plant" && i + 2 < argc && number(argv[i + 1], plantX) &&
                   number(argv[i + 2], plantY)) {
            i += 3;
        } else {
            return usage();
        }
    }
    const std::string screenPath = argv[1], benchPath = argv[2];
    Picture screen, bench;
    std::string error;
    if (!readPng(screenPath, false, screen, error) || !readPng(benchPath, true, bench, error)) {
        std::fprintf(stderr, "vgacell_picture_compare: %s\n", error.c_str());
        return 1;
    }
    const int repeat = screen.height == 2 * bench.height ? 2 : 1;
    if (screen.width != bench.width || screen.height != repeat * bench.height) {
        std::printf("%s is %dx%d, %s %dx%d\n", screenPath.c_str(), screen.width, screen.height,
                    benchPath.c_str(), bench.width, bench.height);
        return 1;
    }
    if (plantX >= 0) {
        if (plantX >= screen.width || plantY >= screen.height) return usage();
        screen.bytes[3 * (size_t(plantY) * size_t(screen.width) + size_t(plantX))] ^= 0x04;
    }
    long differences = 0;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            const uint8_t value = bench.bytes[size_t(y / repeat) * size_t(bench.width) + size_t(x)];
            const size_t entry = 3u * (value & planeEnable);
            const uint8_t* shown =
                &screen.bytes[3 * (size_t(y) * size_t(screen.width) + size_t(x))];
            uint8_t expected[3] = {};
            if (entry + 3 <= bench.palette.size())
                for (int c = 0; c < 3; ++c) expected[c] = bench.palette[entry + size_t(c)];
            bool equal = true;
            for (int c = 0; c < 3; ++c) equal = equal && (shown[c] >> 2) == (expected[c] >> 2);
            if (equal) continue;
            if (++differences <= SHOWN_DIFFERENCES)
                std::printf(
                    "%s: pixel (%d, %d): %02X %02X %02X, bench %02X %02X %02X "
                    "(6-bit DAC values; bench pixel value %d)\n",
                    screenPath.c_str(), x, y, shown[0] >> 2, shown[1] >> 2, shown[2] >> 2,
                    expected[0] >> 2, expected[1] >> 2, expected[2] >> 2, value);
        }
    if (differences) {
        std::printf("%s: %ld pixels differ from %s\n", screenPath.c_str(), differences,
                    benchPath.c_str());
        return 1;
    }
    return 0;
}
