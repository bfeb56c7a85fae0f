// The structure files the program opens: one row per format, giving its name endings, its
// reader, and whether the File dialog lists it and a drop on the window opens it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/structure.h"

struct ReadOutcome {
    bool loaded = false;          // false: nothing loaded (file missing/unreadable/not text)
    std::string message;          // when not loaded: "<reason>: FILE"
    std::string displayTmpError;  // non-empty when DISPLAY.TMP could not be written
};

// Reads the whole text of a file (no NUL in it) into ps, replacing the previous structure;
// `display` receives the DISPLAY.TMP text. Returns "" when loaded, else the message.
using StructureReader = std::string (*)(Structure& ps, std::string bytes, const std::string& path,
                                        std::string& display);

struct StructureFormat {
    std::span<const std::string_view> extensions;  // ".res": a name ends so, in any case
    StructureReader read;
    bool listed;     // the File dialog lists these files
    bool droppable;  // a file dropped on the window opens
};

// The program's formats; the first also reads a file whose name none of them claims.
std::span<const StructureFormat> structureFormats();
// The row whose extension ends the name of `path` in any case; null when none does.
const StructureFormat* formatOfPath(const std::string& path,
                                    std::span<const StructureFormat> formats = structureFormats());

// The extensions the File dialog lists, in the table's order.
std::vector<std::string> listedExtensions();
// Whether a file dropped on the window opens: a droppable row's extension ends the name.
bool opensOnDrop(const std::string& path);
// What a refused drop says: "Not a .res, .ins or .cif file: PATH".
std::string dropRefusal(const std::string& path);
// Whether the CIF reader reads `path`.
bool isCifPath(const std::string& path);

// The whole read of one file into ps by its format's reader, replacing the previous structure
// (the cell stays when the file has no CELL). An empty displayTmpPath writes no DISPLAY.TMP.
// Connectivity and centring are left to the caller.
ReadOutcome readStructureFile(Structure& ps, const std::string& path,
                              const std::string& displayTmpPath,
                              std::span<const StructureFormat> formats = structureFormats());
