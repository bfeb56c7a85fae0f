// Writing pictures as PNG files: the screen snapshots of the scripted runs and the tests.
#pragma once

#include <string>
#include <vector>

#include "platform/framebuffer.h"

// rgbPixels holds width × height pixels, row-major, top row first. False with a message in
// error when the picture is malformed or the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<Rgb>& rgbPixels,
              std::string& error);
// The framebuffer as the screen shows it (through displayColour).
bool writeFramebufferPng(const std::string& path, const Framebuffer& fb, std::string& error);
