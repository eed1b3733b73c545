// libpng reports errors by longjmp: nothing with a destructor lives between setjmp and the
// calls that may jump, so every buffer is prepared before.
#include "sim/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace sim {

namespace {

// Turns a picture of palette indices into an indexed PNG in memory, stores it in a file, or reads
// one back. encodeIndexedPng checks the picture, packs its rows and builds the row pointers and
// colour table, and encode then hands them to libpng, which appends its output to the caller's
// vector. writeIndexedPng finishes the encoding before it opens the file, so a refused picture
// leaves an existing file untouched. PngFile closes a file that is still open when it goes out of
// scope.
struct PngFile {
    std::FILE* file = nullptr;
    ~PngFile() {
        if (file) std::fclose(file);
    }
};

void fail(std::string* error, const std::string& message) {
    if (error) *error = message;
}

// Packs one row of indices at the given depth (4 or 8 bits per pixel).
std::vector<uint8_t> packRows(const IndexedImage& image, int depth) {
    // Two pixels share a byte at depth 4, so an odd width rounds up: 5 pixels take 3 bytes and the
    // last low nibble stays 0.
    const size_t stride = depth == 4 ? size_t(image.width + 1) / 2 : size_t(image.width);
    std::vector<uint8_t> rows(stride * size_t(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t index = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
            uint8_t& target = rows[size_t(y) * stride + (depth == 4 ? size_t(x) / 2 : size_t(x))];
            // At depth 4 the even column takes the high nibble, as PNG orders pixels: indices 3
            // and 10 become 0x3A. The mask keeps an index from spilling into its neighbour.
            if (depth == 8)
                target = index;
            else
                target = uint8_t(target | (x % 2 ? index & 0x0F : (index & 0x0F) << 4));
        }
    }
    return rows;
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// Errors end the encoding through the jump; libpng's own message is not printed.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// On false, out may hold the start of a PNG. The row pointers and colours must stay valid until
// this returns.
bool encode(std::vector<uint8_t>& out, const IndexedImage& image, int depth,
            std::vector<png_bytep>& rowPointers, std::vector<png_color>& colours) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first; an error in a later libpng call returns here with 1, and both
    // structs are freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), depth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), int(colours.size()));
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encodeIndexedPng(const IndexedImage& image, std::vector<uint8_t>& png, std::string* error) {
    png.clear();
    // Integer division drops an incomplete last colour: 50 bytes give 16 colours.
    const size_t colourCount = image.palette.size() / 3;
    if (image.width <= 0 || image.height <= 0 || colourCount == 0 || colourCount > 256 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height)) {
        fail(error, "nothing to write (empty picture or palette)");
        return false;
    }
    const int depth = colourCount <= 16 ? 4 : 8;
    std::vector<uint8_t> rows = packRows(image, depth);
    const size_t stride = rows.size() / size_t(image.height);
    std::vector<png_bytep> rowPointers(size_t(image.height));
    // These point into rows, which must not be resized before encode is done.
    for (size_t y = 0; y < rowPointers.size(); ++y) rowPointers[y] = rows.data() + y * stride;
    std::vector<png_color> colours(colourCount);
    for (size_t i = 0; i < colourCount; ++i)
        colours[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2]};
    if (!encode(png, image, depth, rowPointers, colours)) {
        fail(error, "PNG encoding failed");
        return false;
    }
    return true;
}

bool writeIndexedPng(const std::string& path, const IndexedImage& image, std::string* error) {
    std::vector<uint8_t> png;
    if (!encodeIndexedPng(image, png, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    PngFile out;
    out.file = std::fopen(path.c_str(), "wb");
    if (!out.file) {
        fail(error, path + ": cannot create the file");
        return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), out.file) == png.size();
    // Buffered bytes may reach the disk only at fclose, so its result counts as part of the write.
    // Clearing the pointer afterwards keeps PngFile from closing the file twice.
    const bool closed = std::fclose(out.file) == 0;
    out.file = nullptr;
    if (!written || !closed) {
        fail(error, path + ": write failed");
        return false;
    }
    return true;
}

bool readIndexedPng(const std::string& path, IndexedImage* image, std::string* error) {
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&reader, path.c_str())) {
        fail(error, path + ": " + reader.message);
        return false;
    }
    // The size macros below depend on the format, so it is set before them. It asks for one index
    // byte per pixel, whatever depth the file has.
    reader.format = PNG_FORMAT_RGB_COLORMAP;
    image->width = int(reader.width);
    image->height = int(reader.height);
    image->pixels.assign(PNG_IMAGE_SIZE(reader), 0);
    image->palette.assign(PNG_IMAGE_COLORMAP_SIZE(reader), 0);
    if (!png_image_finish_read(&reader, nullptr, image->pixels.data(), 0, image->palette.data())) {
        fail(error, path + ": " + reader.message);
        png_image_free(&reader);
        return false;
    }
    // The finished read tells how many entries are in use; 16 of them leave 48 bytes.
    image->palette.resize(size_t(reader.colormap_entries) * 3);
    return true;
}

}  // namespace sim
