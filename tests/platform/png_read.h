// A PNG file read back as 8-bit RGB pixels, row by row, for the tests that check pictures.
#pragma once

#include <png.h>

#include <string>
#include <vector>

#include "platform/framebuffer.h"

struct PngPixels {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};

inline bool readPngFile(const std::string& path, PngPixels& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    static_assert(sizeof(Rgb) == 3, "pixels are read straight into Rgb");
    out.pixels.assign(PNG_IMAGE_SIZE(image) / 3, Rgb{});
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return false;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return true;
}
