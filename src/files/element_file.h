// Reading an element file (.ELT): symbols, covalent radii, colours and names over the table.
#pragma once

#include <string>
#include <string_view>

#include "model/element_table.h"

// Lay the rows of an element file's text over the table; unreadable rows are skipped.
void readElementText(ElementTable& table, std::string_view text);
// False (and error "reason: FILE") when the file cannot be read; the table is
// then unchanged.
bool readElementFile(ElementTable& table, const std::string& path, std::string& error);
