// Whole files in, with the system's reason when it fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Far above any real structure or element file; a larger file is refused before it is read.
inline constexpr uint64_t kMaxReadSize = uint64_t{2} << 30;
inline constexpr const char* kNotRegularFile = "not a regular file";
inline constexpr const char* kFileTooLarge = "larger than 2 GB";

// Appends the bytes of a regular file; false with the reason ("No such file or directory",
// kNotRegularFile for a FIFO, device or directory, kFileTooLarge). Never blocks on a FIFO.
// May throw std::bad_alloc for a file that fits the limit but not the memory.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& reason);
// "not enough memory to load FILE".
std::string notEnoughMemoryToLoad(const std::string& path);
