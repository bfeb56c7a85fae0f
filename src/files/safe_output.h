// Writing a text file so that a failure never leaves a half-written one, and the names of the
// files the program writes.
#pragma once

#include <string>

// Writes `text` to a temporary file in the directory of `path`, flushes and closes it, keeps
// an existing file at `path` as path + ".bak" (one backup) and renames the new file into
// place. On success `message` is "Written: NAME"; on failure it is "Cannot write PATH:
// reason", the file at `path` is as it was and no temporary file is left behind.
bool writeFileSafely(const std::string& path, const std::string& text, std::string& message);

// The name without its directory: "/x/abc.ins" -> "abc.ins".
std::string baseName(const std::string& path);
// The name without directory and extension: "/x/abc.res" -> "abc".
std::string structureName(const std::string& structurePath);
// `name` inside `directory` (the current directory when that is empty).
std::string inDirectory(const std::string& directory, const std::string& name);

// The next instruction file beside the structure file: "/x/abc.res" -> "/x/abc.ins"
// ("ABC.RES" -> "ABC.INS").
std::string insPathFor(const std::string& structurePath);
// ELEMENTS.ELT in the start directory.
std::string elementFilePath(const std::string& startDirectory);
// NAME_atoms.txt in the start directory.
std::string atomListPath(const std::string& startDirectory, const std::string& structurePath);
// NAME.frg in the start directory.
std::string frgPath(const std::string& startDirectory, const std::string& structurePath);
