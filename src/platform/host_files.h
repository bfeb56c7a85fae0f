// The host's file services as the program needs them: directory listings for the file
// dialog, file tests, paths. Paths use "/" and are whole (no length cap).
#pragma once

#include <string>
#include <vector>

struct DirectoryListing {
    std::vector<std::string> directories;  // ".." first (except at the root), then by bytes
    std::vector<std::string> files;        // full names, sorted by the bytes of the name part
    bool readable = true;                  // false: the directory could not be listed
    std::string reason;                    // why not ("Permission denied", "File name too long")
};

// Sub-directories that are not hidden (no leading "."), and the regular, non-hidden files
// whose extension is one of `extensions` (with its point, ".res") in any case. Files of the
// same name part follow each other in the order of their full names.
DirectoryListing listDirectory(const std::string& directory,
                               const std::vector<std::string>& extensions);
DirectoryListing listDirectory(const std::string& directory, const std::string& extension);

// "/" + "data" is "/data", "/data" + "x" is "/data/x".
std::string joinPath(const std::string& directory, const std::string& name);
// The directory one level up: "/data/sub" -> "/data", "/data" -> "/", "/" -> "/".
std::string parentDirectory(const std::string& directory);
// The directory part of a path including its trailing "/" ("/a/b.res" -> "/a/"; "b.res" -> "").
std::string directoryPart(const std::string& path);
// The file name without directory and extension ("/a/b.res" -> "b").
std::string namePart(const std::string& path);
// The file name without its directory ("/a/b.res" -> "b.res").
std::string fileNamePart(const std::string& path);

// True when the file can be opened for reading.
bool fileExists(const std::string& path);
// Deletes the file when it exists. False with a message when it exists and cannot be deleted.
bool deleteFile(const std::string& path, std::string& error);

std::string currentDirectory();
// The directory of the running program file, with a trailing "/".
std::string programDirectory(const char* argv0);
