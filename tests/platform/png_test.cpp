// PNG output: what is written reads back pixel for pixel, and failures come back as messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/png_writer.h"
#include "png_read.h"

namespace {

std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

bool same(const Rgb& a, const Rgb& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool same(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

TEST(Png, RoundTripKeepsEveryPixel) {
    const int w = 7, h = 5;  // odd sizes catch row-stride mistakes
    std::vector<Rgb> pixels;
    for (int i = 0; i < w * h; ++i)
        pixels.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                          static_cast<uint8_t>(i * i)});
    const std::string path = tempPath("resview_png_round_trip.png");
    std::string error;
    ASSERT_TRUE(writePng(path, w, h, pixels, error)) << error;
    PngPixels back;
    ASSERT_TRUE(readPngFile(path, back));
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    EXPECT_TRUE(same(back.pixels, pixels));
    std::remove(path.c_str());
}

TEST(Png, FramebufferIsWrittenAsTheScreenShowsIt) {
    struct Case {
        Adapter adapter;
        uint8_t index;
        Rgb shown;
    };
    const Case cases[] = {{Adapter::Vga, 4, kPalette[4]},
                          {Adapter::Ega, 14, kPalette[14]},
                          {Adapter::Mono, 1, kPalette[15]}};
    for (const Case& c : cases) {
        Framebuffer fb = makeFramebuffer(c.adapter);
        fb.pixels[static_cast<size_t>(fb.width) * 3 + 2] = c.index;  // row 3, column 2
        const std::string path = tempPath("resview_png_framebuffer.png");
        std::string error;
        ASSERT_TRUE(writeFramebufferPng(path, fb, error)) << error;
        PngPixels back;
        ASSERT_TRUE(readPngFile(path, back));
        ASSERT_EQ(back.width, fb.width);
        ASSERT_EQ(back.height, fb.height);
        EXPECT_TRUE(same(back.pixels[static_cast<size_t>(fb.width) * 3 + 2], c.shown));
        EXPECT_TRUE(same(back.pixels[0], kPalette[0]));
        std::remove(path.c_str());
    }
}

TEST(Png, FailuresAreReported) {
    std::string error;
    EXPECT_FALSE(writePng(tempPath("resview_png_bad.png"), 2, 2, std::vector<Rgb>(3), error));
    EXPECT_NE(error.find("3 pixels"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(writePng(tempPath("resview_png_bad.png"), 0, 4, {}, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    const std::string unwritable = "/nonexistent-resview-folder/picture.png";
    EXPECT_FALSE(writePng(unwritable, 1, 1, std::vector<Rgb>(1), error));
    EXPECT_NE(error.find(unwritable), std::string::npos) << error;
}

}  // namespace
