// Whole files in and out, with the system's reason when it fails.
#pragma once

#include <string>
#include <string_view>

// Appends the file's bytes; false with the reason ("No such file or directory").
bool readWholeFile(const std::string& path, std::string& bytes, std::string& reason);
// Creates or empties the file and writes the bytes; false with the reason.
bool writeWholeFile(const std::string& path, std::string_view bytes, std::string& reason);
