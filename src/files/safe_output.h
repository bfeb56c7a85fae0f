// Writing a text file so that a failure never leaves a half-written one, and the names of the
// files the program writes.
#pragma once

#include <string>
#include <string_view>

// Replaces the file at `path` by one holding `text`: written under a temporary name in the
// same directory, flushed and closed, then renamed over the name. A symbolic link at `path`
// is replaced, never followed. False with the reason; the old file is then as it was and no
// temporary file is left behind.
bool replaceFile(const std::string& path, std::string_view text, std::string& reason);

// replaceFile for the files the user keeps. A file at `path` that this run of the program did
// not write is never lost: it is kept as path + ".bak", or, when that name holds another such
// file, the first free of ".bak1", ".bak2", ...; a file this run wrote is simply replaced. On
// success `message` is "Written: NAME" (", backup NAME.bak1" when one was made); on failure
// it is "reason: PATH" ("Permission denied: /x/abc.ins").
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
