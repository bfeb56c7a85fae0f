// Reading a SHELX instruction or results file (.ins, .res) into the structure model.
#include "files/ins_reader.h"

ReadOutcome readStructureFile(ProgramState&, const std::string&, const std::string&) {
    return {};
}
void readStructureText(ProgramState&, std::string_view, std::string*) {}
bool isInstructionLine(std::string_view) { return true; }
int parseSfacLine(ProgramState&, std::string_view) { return 0; }
std::string cellTextOf(const UnitCell&) { return {}; }
