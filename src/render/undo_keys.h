// The undo and redo keys of every menu where the view keys work: U or Ctrl+Z undoes the last
// change to the structure, Y or Ctrl+Y redoes it.
#pragma once

#include <cstdint>

#include "render/shown_structure.h"
#include "ui/ui.h"

constexpr uint8_t kCtrlY = 25, kCtrlZ = 26;

// An upper-cased key that undoes or redoes.
bool isUndoKey(uint8_t key);
// Undoes or redoes, says what on status lines 1 and 2, and draws the structure again.
void handleUndoKey(const ShownStructure& shown, Ui& ui, uint8_t key);
