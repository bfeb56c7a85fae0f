// The file selection dialog in the menu panel.
#include "ui/file_dialog.h"

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "base/text_format.h"
#include "platform/host_files.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/message_text.h"
#include "ui/status_line.h"

namespace {

constexpr int kFileRows = 10;
constexpr int kDirectoryRows = 5;

struct DialogLists {
    // Directory entries; drives follow them at a root (this host has none, the path stays
    // for one that does).
    std::vector<std::string> directories;
    std::vector<bool> isDrive;
    std::vector<std::string> files;     // full names with extension
    std::vector<std::string> fileRows;  // what their rows show
    std::string problem;                // why the directory could not be listed, or empty
};

std::vector<std::string> hostDrives() {
    return {};
}

DialogLists readLists(const std::string& directory, const std::vector<std::string>& extensions) {
    DialogLists lists;
    DirectoryListing listing = listDirectory(directory, extensions);
    if (!listing.readable) lists.problem = listing.reason + ": " + directory;
    lists.directories = listing.directories;
    lists.isDrive.assign(lists.directories.size(), false);
    if (lists.directories.empty() || lists.directories.front() != "..") {
        for (const std::string& drive : hostDrives()) {
            lists.directories.push_back(drive);
            lists.isDrive.push_back(true);
        }
    }
    lists.files = listing.files;
    lists.fileRows = dialogFileRows(lists.files);
    return lists;
}

// Another cut of the name, or a numbered one, that no other row shows yet.
std::string distinctRow(const std::string& name, std::set<std::string>& taken) {
    const size_t width = kDialogRowChars;
    if (name.size() > width) {
        for (size_t head = 0; head < width; ++head) {
            std::string row =
                name.substr(0, head) + "~" + name.substr(name.size() - (width - 1 - head));
            if (taken.insert(row).second) return row;
        }
    }
    for (int n = 1;; ++n) {
        const std::string mark = "~" + std::to_string(n);
        std::string row = shortenMiddle(name, width - mark.size()) + mark;
        if (taken.insert(row).second) return row;
    }
}

// Lines 1..4 say why the directory could not be listed; lines 5..8 name the row under the
// pointer in full.
constexpr int kProblemLines[] = {1, 4};
constexpr int kNameLines[] = {5, 8};

void showLines(Ui& ui, const int (&range)[2], int colour, const std::vector<std::string>& lines) {
    for (int line = range[0]; line <= range[1]; ++line) {
        const size_t n = static_cast<size_t>(line - range[0]);
        showMessage(ui, line, colour, n < lines.size() ? std::string_view(lines[n]) : " ");
    }
}

// `shown`: whether the lines hold such a reason, which a directory that can be listed clears.
void showListingProblem(Ui& ui, const DialogLists& lists, const std::string& directory,
                        bool& shown) {
    if (lists.problem.empty()) {
        if (shown) showLines(ui, kProblemLines, 0, {});
    } else {
        showFileMessage(ui, kProblemLines[0], kProblemLines[1], false, lists.problem, directory);
    }
    shown = !lists.problem.empty();
}

void showRowName(Ui& ui, const DialogLists& lists, int fileTop, int button) {
    const size_t index = static_cast<size_t>(button + fileTop - 11 - 1);
    if (button < 11 || button > 20 || index >= lists.files.size()) {
        showLines(ui, kNameLines, 0, {});
        return;
    }
    const std::string name = toCodePage(lists.files[index]);
    showLines(ui, kNameLines, 7,
              messageLines(name, name, kStatusLineChars,
                           static_cast<size_t>(kNameLines[1] - kNameLines[0] + 1)));
}

int clampTop(int top, int count, int visible) {
    int clamped = top + visible - 1 < count ? top : count - (visible - 1);
    return clamped < 1 ? 1 : clamped;
}

void defineRows(Ui& ui, const DialogLists& lists, int dirTop, int fileTop) {
    removeButtons(ui, 11, 25);
    for (int k = 1; k <= kFileRows; ++k) {
        size_t index = static_cast<size_t>(fileTop - 1 + k - 1);
        if (index >= lists.files.size()) break;
        defineButton(ui, 10 + k, lists.fileRows[index], 815, 825 - 30 * k, 965, 855 - 30 * k, 3, 0);
    }
    for (int k = 1; k <= kDirectoryRows; ++k) {
        size_t index = static_cast<size_t>(dirTop - 1 + k - 1);
        if (index >= lists.directories.size()) break;
        defineButton(ui, 20 + k, dialogRowCaption(lists.directories[index]), 815, 995 - 30 * k, 965,
                     1025 - 30 * k, lists.isDrive[index] ? 2 : 4, 0);
    }
}

void definePageButtons(Ui& ui, int dirTop, int fileTop, int dirCount, int fileCount) {
    if (fileCount > kFileRows) {
        int split = 810 - roundToInt((fileTop + 5.0) / fileCount * 260);
        defineButton(ui, 5, "", 970, 550, 990, split, 0, 7);
        defineButton(ui, 6, "", 970, split, 990, 810, 0, 7);
    } else {
        defineButton(ui, 5, "", 970, 550, 990, 810, 0, 7);
        defineButton(ui, 6, "", 970, 550, 990, 810, 0, 7);
    }
    if (dirCount > kDirectoryRows) {
        int split = 970 - roundToInt((dirTop + 2.5) / dirCount * 100);
        defineButton(ui, 7, "", 970, 870, 990, split, 0, 7);
        defineButton(ui, 8, "", 970, split, 990, 970, 0, 7);
    } else {
        defineButton(ui, 7, "", 970, 870, 990, 970, 0, 7);
        defineButton(ui, 8, "", 970, 870, 990, 970, 0, 7);
    }
}

void drawFrame(Ui& ui) {
    setViewport(ui, 0, 0, 1000, 1000);
    setPenColour(ui, 7);
    drawBox(ui, 810, 520, 990, 1000);
    drawLine(ui, 970, 520, 970, 1000);
    drawLine(ui, 810, 840, 990, 840);
}

enum class Scroll : uint8_t { LineUp, LineDown, PageUp, PageDown };

// A list's first row after an arrow (one row) or a page button (a page); the last page
// starts at count - rows + 1, and a list that fits does not move down.
int scrolledTop(int top, int count, int rows, Scroll scroll) {
    const int last = count - rows + 1;
    const bool longer = count > rows;
    switch (scroll) {
        case Scroll::LineUp:
            return top > 1 ? top - 1 : top;
        case Scroll::LineDown:
            return longer && top < last ? top + 1 : top;
        case Scroll::PageUp:
            return top > rows ? top - rows : 1;
        case Scroll::PageDown:
            if (!longer) return top;
            return top < count - 2 * rows ? top + rows : last;
    }
    return top;
}

// The arrows (1-4) and the page buttons (5-8) move the lists' first rows.
void scrollLists(int button, int& dirTop, int& fileTop, int dirCount, int fileCount) {
    struct ScrollButton {
        bool files;
        Scroll scroll;
    };
    static constexpr ScrollButton kScrollButtons[] = {
        {false, Scroll::LineUp},   {false, Scroll::LineDown}, {true, Scroll::LineUp},
        {true, Scroll::LineDown},  {true, Scroll::PageDown},  {true, Scroll::PageUp},
        {false, Scroll::PageDown}, {false, Scroll::PageUp},
    };
    const ScrollButton& b = kScrollButtons[button - 1];
    if (b.files)
        fileTop = scrolledTop(fileTop, fileCount, kFileRows, b.scroll);
    else
        dirTop = scrolledTop(dirTop, dirCount, kDirectoryRows, b.scroll);
}

// A directory row chosen: the lists of the directory it names.
void enterDirectory(Ui& ui, DialogLists& lists, size_t index, std::string& dialogDirectory,
                    const std::vector<std::string>& wanted, bool& problemShown) {
    const std::string entry = lists.directories[index];
    if (lists.isDrive[index])
        dialogDirectory = entry;
    else if (entry == "..")
        dialogDirectory = parentDirectory(dialogDirectory);
    else
        dialogDirectory = joinPath(dialogDirectory, entry);
    removeButtons(ui, 11, 25);
    lists = readLists(dialogDirectory, wanted);
    showListingProblem(ui, lists, dialogDirectory, problemShown);
}

}  // namespace

std::string dialogRowCaption(const std::string& name) {
    std::string caption = name;
    if (caption.size() > kDialogRowChars) caption = caption.substr(0, kDialogRowChars - 1) + "~";
    caption.resize(kDialogRowChars, ' ');
    return caption;
}

std::vector<std::string> dialogFileRows(const std::vector<std::string>& names) {
    std::vector<std::string> rows;
    std::map<std::string, int> uses;
    for (const std::string& name : names) {
        rows.push_back(shortenMiddle(toCodePage(name), kDialogRowChars));
        ++uses[rows.back()];
    }
    std::set<std::string> taken;
    for (const auto& [row, count] : uses) taken.insert(row);
    for (size_t i = 0; i < names.size(); ++i)
        if (uses[rows[i]] > 1) rows[i] = distinctRow(toCodePage(names[i]), taken);
    for (std::string& row : rows) row.resize(kDialogRowChars, ' ');
    return rows;
}

std::string fileDialog(Ui& ui, std::string& dialogDirectory, const std::string& extension,
                       int& dirTopInOut, int& fileTopInOut) {
    return fileDialog(ui, dialogDirectory, std::vector<std::string>{extension}, dirTopInOut,
                      fileTopInOut);
}

std::string fileDialog(Ui& ui, std::string& dialogDirectory,
                       const std::vector<std::string>& extensions, int& dirTopInOut,
                       int& fileTopInOut) {
    std::vector<std::string> wanted;
    for (const std::string& extension : extensions) wanted.push_back(extension.substr(0, 4));
    removeButtons(ui, 1, kButtonCount);
    int dirTop = dirTopInOut;
    int fileTop = fileTopInOut;
    std::string result;
    bool chosen = false;

    drawFrame(ui);
    confineMouse(ui, 830, 520, 990, 1000);
    defineButton(ui, 1, "\x18", 970, 970, 990, 1000, 4, 7);
    defineButton(ui, 2, "\x19", 970, 840, 990, 870, 4, 7);
    defineButton(ui, 3, "\x18", 970, 810, 990, 840, 3, 7);
    defineButton(ui, 4, "\x19", 970, 520, 990, 550, 3, 7);
    for (int n = 1; n <= 4; ++n) drawButton(ui, n);

    DialogLists lists = readLists(dialogDirectory, wanted);
    bool problemShown = false;
    showListingProblem(ui, lists, dialogDirectory, problemShown);
    ui.pointerOver = [&](int button) { showRowName(ui, lists, fileTop, button); };
    auto counts = [&] {
        return std::pair<int, int>(static_cast<int>(lists.directories.size()),
                                   static_cast<int>(lists.files.size()));
    };
    auto [dirCount, fileCount] = counts();
    fileTop = clampTop(fileTop, fileCount, kFileRows);
    dirTop = clampTop(dirTop, dirCount, kDirectoryRows);

    uint8_t key = 0;
    do {
        defineRows(ui, lists, dirTop, fileTop);
        definePageButtons(ui, dirTop, fileTop, dirCount, fileCount);
        clearArea(ui, 812, 522, 968, 838);
        clearArea(ui, 812, 842, 968, 998);
        for (int n = 5; n <= 35; ++n) drawButton(ui, n);
        const int button = chooseButton(ui, key);
        if (key != kMouseChoice) continue;
        if (button >= 1 && button <= 8) {
            scrollLists(button, dirTop, fileTop, dirCount, fileCount);
        } else if (button >= 11 && button <= 20) {
            // rows show positions fileTop.., counted from 1
            const size_t index = static_cast<size_t>(button + fileTop - 11 - 1);
            if (index < lists.files.size()) {
                result = joinPath(dialogDirectory, lists.files[index]);
                chosen = true;
            }
        } else if (button >= 21 && button <= 25) {
            const size_t index = static_cast<size_t>(button + dirTop - 21 - 1);
            if (index < lists.directories.size()) {
                enterDirectory(ui, lists, index, dialogDirectory, wanted, problemShown);
                std::tie(dirCount, fileCount) = counts();
                dirTop = 1;
                fileTop = 1;
            }
        }
    } while (!chosen && key != kEscape);

    dirTopInOut = dirTop;
    fileTopInOut = fileTop;
    ui.pointerOver = nullptr;
    showLines(ui, kNameLines, 0, {});
    confineMouse(ui, 0, 0, 1000, 1000);
    removeButtons(ui, 1, kButtonCount);
    return chosen ? result : std::string();
}
