// The file selection dialog in the menu panel: a scrolling list of directories above a
// scrolling list of files with the extensions asked for.
#pragma once

#include <string>
#include <vector>

#include "ui/ui.h"

// A row holds this many characters; longer names are shown cut with a final "~".
constexpr size_t kDialogRowChars = 12;

// What a directory row shows for a name: cut to the row with "~", padded with blanks.
std::string dialogRowCaption(const std::string& name);
// What the file rows show for the names, in order: the whole name with its extension in the
// code page, one longer than a row cut in the middle with "~" so its start and end show, and
// never the same text for two names; padded with blanks to the row.
std::vector<std::string> dialogFileRows(const std::vector<std::string>& names);

// Runs the dialog on `dialogDirectory` (kept: the next dialog opens where this one ended) for
// files whose extension is `extension` in any case. dirTop and fileTop are the first visible
// rows, kept by the caller between dialogs. Returns the chosen file's full path, or an empty
// text when the user cancelled (Esc, the right button, or a quit request).
// The rows under the pointer show their full name on status lines 5..8; a directory that cannot
// be listed shows only ".." and the reason on status lines 1..4.
std::string fileDialog(Ui& ui, std::string& dialogDirectory,
                       const std::vector<std::string>& extensions, int& dirTop, int& fileTop);
std::string fileDialog(Ui& ui, std::string& dialogDirectory, const std::string& extension,
                       int& dirTop, int& fileTop);
