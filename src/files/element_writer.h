// Writing the element table as an element file that readElementText reads back unchanged.
#pragma once

#include <string>

#include "model/element_table.h"
#include "model/structure.h"

// Two header lines, then one row line for each row with a symbol, CR LF line ends.
std::string elementText(const ElementTable& table);
// Writes ELEMENTS.ELT into `directory` (the start directory). Returns the written file's name,
// empty on failure; `message` is "Written: ELEMENTS.ELT" or the error.
std::string writeElementFile(const Structure& ps, const std::string& directory,
                             std::string& message);
