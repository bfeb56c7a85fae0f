// Writing pictures as PNG files through libpng's simplified interface, which reports errors
// as data instead of jumping out of the caller.
#include "platform/png_writer.h"

#include <png.h>

#include <cstring>

bool writePng(const std::string& path, int width, int height, const std::vector<Rgb>& rgbPixels,
              std::string& error) {
    // Tested before the casts below, which would turn a negative side into a huge unsigned number.
    if (width <= 0 || height <= 0) {
        error = "cannot write a picture of " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels";
        return false;
    }
    // From here on the buffer is known to hold exactly the bytes libpng will read. The product is
    // taken in size_t, as two int sides could overflow int.
    if (rgbPixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        error = "the picture has " + std::to_string(rgbPixels.size()) + " pixels, not " +
                std::to_string(static_cast<size_t>(width) * height);
        return false;
    }
    // Packed as red, green, blue without gaps, so the layout given to libpng does not depend on
    // how Rgb lies in memory.
    std::vector<png_byte> bytes(rgbPixels.size() * 3);
    for (size_t i = 0; i < rgbPixels.size(); ++i) {
        bytes[3 * i] = rgbPixels[i].r;
        bytes[3 * i + 1] = rgbPixels[i].g;
        bytes[3 * i + 2] = rgbPixels[i].b;
    }
    png_image image;
    // libpng wants the structure zeroed before use, its private pointer above all, and the version
    // set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The zeros mean no conversion to 8 bits, and rows that follow each other without padding: a
    // width of 2 gives rows of 6 bytes. A picture in direct RGB needs no colour map.
    int ok = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr);
    if (!ok) {
        // The text lies inside the image structure and is copied before the structure is released.
        error = "cannot write " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool writeFramebufferPng(const std::string& path, const Framebuffer& fb, std::string& error) {
    std::vector<Rgb> rgb(fb.pixels.size());
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = displayColour(fb, fb.pixels[i]);
    // Checked here as well, so that the message names the framebuffer; sides of zero or less are
    // left to writePng.
    if (fb.pixels.size() != static_cast<size_t>(fb.width) * static_cast<size_t>(fb.height)) {
        error = "the framebuffer's size does not match its pixels";
        return false;
    }
    return writePng(path, fb.width, fb.height, rgb, error);
}
