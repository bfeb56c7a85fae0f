// Which reader reads which file, which files the File dialog lists and which a drop opens.
#include "files/structure_file.h"

#include <filesystem>
#include <utility>

#include "base/text_format.h"
#include "files/cif_reader.h"
#include "files/file_bytes.h"
#include "files/ins_reader.h"
#include "files/safe_output.h"
#include "model/undo.h"

static_assert(kCifMostElements == kSfacSlots - 1, "a CIF block fills at most the SFAC table");

namespace {

// "" when the instruction text read gave a cell, else the refusal.
std::string cellRefusal(const Structure& ps, const std::string& path) {
    for (const ReaderError& error : ps.readerErrors)
        if (error.number == kErrorBadCell) return "Cannot read " + path + ": " + error.message;
    if (!hasCellLine(ps)) return "Cannot read " + path + ": no cell: the file has no CELL line";
    return "";
}

std::string readInstructionFile(Structure& ps, std::string bytes, const std::string& path,
                                std::string& display) {
    readStructureBytes(ps, std::move(bytes), &display);
    ps.cifBlock = CifBlockChoice();  // no block to go on from when the same CIF comes again
    return cellRefusal(ps, path);
}

// The same file by another name ("x.cif" from the command line, "/dir/x.cif" from the dialog).
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return a == b || (!a.empty() && std::filesystem::equivalent(a, b, error) && !error);
}

// A CIF block as the text of its instruction file; the same file again gives the next block.
std::string readCifFile(Structure& ps, std::string bytes, const std::string& path,
                        std::string& display) {
    const CifBlockChoice& last = ps.cifBlock;
    int wanted = last.count > 0 && sameFile(last.path, path) ? last.index + 1 : 0;
    CifText cif = cifToInsText(bytes, path, wanted);
    if (!cif.ok) return cif.message;
    readStructureBytes(ps, std::move(cif.text), &display);
    if (std::string refusal = cellRefusal(ps, path); !refusal.empty()) return refusal;
    ps.cifBlock = {path, cif.blockName, cif.blockIndex, cif.blockCount, cif.embedded, {}};
    for (CifNotice& notice : cif.notices)
        ps.readerErrors.push_back({kErrorCifNotice, notice.line, std::move(notice.message)});
    // each atom line was one site, in order
    if (cif.siteLabels.size() == ps.atoms.size()) {
        ps.cifBlock.siteLabels.reserve(ps.atoms.size());
        size_t n = 0;
        for (const Atom& atom : ps.atoms)
            ps.cifBlock.siteLabels.emplace_back(atom.sourceLine, std::move(cif.siteLabels[n++]));
    }
    return "";
}

constexpr std::string_view kInstructionEndings[] = {".res", ".ins"};
constexpr std::string_view kCifEndings[] = {".cif"};

constexpr StructureFormat kFormats[] = {
    {kInstructionEndings, readInstructionFile, true, true},
    {kCifEndings, readCifFile, true, true},
};

bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() &&
           upperCased(text.substr(text.size() - ending.size())) == upperCased(ending);
}

std::string_view namePartOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::span<const StructureFormat> structureFormats() {
    return kFormats;
}

const StructureFormat* formatOfPath(const std::string& path,
                                    std::span<const StructureFormat> formats) {
    for (const StructureFormat& format : formats)
        for (std::string_view ending : format.extensions)
            if (endsWithIgnoringCase(path, ending)) return &format;
    return nullptr;
}

std::vector<std::string> listedExtensions() {
    std::vector<std::string> extensions;
    for (const StructureFormat& format : structureFormats())
        if (format.listed)
            for (std::string_view ending : format.extensions) extensions.emplace_back(ending);
    return extensions;
}

bool opensOnDrop(const std::string& path) {
    const StructureFormat* format = formatOfPath(path);
    if (!format || !format->droppable) return false;
    // a name that is only an ending is no file of the format, as the dialog would show it
    const std::string_view name = namePartOf(path);
    for (std::string_view ending : format->extensions)
        if (name.size() > ending.size() && endsWithIgnoringCase(name, ending)) return true;
    return false;
}

std::string dropRefusal(const std::string& path) {
    std::vector<std::string_view> endings;
    for (const StructureFormat& format : structureFormats())
        if (format.droppable)
            endings.insert(endings.end(), format.extensions.begin(), format.extensions.end());
    std::string text = "Not a ";
    for (size_t i = 0; i < endings.size(); ++i) {
        if (i > 0) text += i + 1 == endings.size() ? " or " : ", ";
        text += endings[i];
    }
    return text + " file: " + path;
}

bool isCifPath(const std::string& path) {
    const StructureFormat* format = formatOfPath(path);
    return format && format->read == readCifFile;
}

ReadOutcome readStructureFile(Structure& ps, const std::string& path,
                              const std::string& displayTmpPath,
                              std::span<const StructureFormat> formats) {
    resetHistory(ps);  // whatever is read, the changes of the old structure are gone
    ReadOutcome outcome;
    std::string bytes, reason, display;
    if (!readWholeFile(path, bytes, reason)) {
        outcome.message = reason + ": " + path;
    } else if (bytes.find('\0') != std::string::npos) {
        outcome.message = "not a SHELX instruction file: " + path;
    } else {
        const StructureFormat* format = formatOfPath(path, formats);
        // a command line may name any file; it is read as an instruction file
        const StructureReader read = format ? format->read : formats.front().read;
        outcome.message = read(ps, std::move(bytes), path, display);
        outcome.loaded = outcome.message.empty();
    }
    if (!outcome.loaded) {
        releaseAtoms(ps);
        releaseSymOps(ps);
        ps.source = StructureSource();
        ps.readerErrors.clear();
        ps.cifBlock = CifBlockChoice();
        display.clear();  // a refused file leaves no DISPLAY.TMP of its own
    }
    // emptied even when nothing was read, so it never describes an older file
    if (!displayTmpPath.empty() && !replaceFile(displayTmpPath, display, reason))
        outcome.displayTmpError = reason + ": " + displayTmpPath;
    return outcome;
}
