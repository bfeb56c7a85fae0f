// Reading an element file (.ELT): symbols, covalent radii, colours and names over the table.
#include "files/element_file.h"

void readElementText(ElementTable&, std::string_view) {}
bool readElementFile(ElementTable&, const std::string&, std::string&) { return false; }
