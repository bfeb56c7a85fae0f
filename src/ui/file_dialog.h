// The file selection dialog in the menu panel: a scrolling list of directories above a
// scrolling list of files with one extension.
#pragma once

#include <string>
#include <vector>

#include "ui/ui.h"

// A row holds this many characters; longer names are shown cut with a final "~".
constexpr size_t kDialogRowChars = 12;

// What a row shows for a name: cut to the row with "~", padded with blanks to the row.
std::string dialogRowCaption(const std::string& name);

// Runs the dialog on `dialogDirectory` (kept: the next dialog opens where this one ended) for
// files whose extension is `extension` in any case. dirTop and fileTop are the first visible
// rows, kept by the caller between dialogs. Returns the chosen file's full path, or an empty
// text when the user cancelled (Esc, the right button, or a quit request).
std::string fileDialog(Ui& ui, std::string& dialogDirectory, const std::string& extension,
                       int& dirTop, int& fileTop);
