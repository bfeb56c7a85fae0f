// The batch report: a structure file read as the File command reads it, printed as JSON.
#include "shell/report.h"

#include <ostream>
#include <unordered_map>

#include "files/element_file.h"
#include "files/ins_reader.h"
#include "geometry/contacts.h"
#include "geometry/symmetry_equivalents.h"
#include "model/connectivity.h"

using nlohmann::json;

namespace {

json elementJson(const ElementInfo& row) {
    return {{"symbol", row.symbol},
            {"atomicNumber", row.atomicNumber},
            {"radius", row.radius},
            {"colour", row.colour},
            {"name", row.name}};
}

std::string mark(char c) { return std::string(1, c); }

json atomJson(const Atom& a) {
    return {{"label", a.label},
            {"labelAsRead", a.labelAsRead},
            {"element", a.element},
            {"x", a.x},
            {"y", a.y},
            {"z", a.z},
            {"fixedX", a.fixedX},
            {"fixedY", a.fixedY},
            {"fixedZ", a.fixedZ},
            {"orthX", a.orthX},
            {"orthY", a.orthY},
            {"orthZ", a.orthZ},
            {"u11", a.u11},
            {"u22", a.u22},
            {"u33", a.u33},
            {"u12", a.u12},
            {"u13", a.u13},
            {"u23", a.u23},
            {"sof", a.sof},
            {"kind", a.kind},
            {"targetKind", a.targetKind},
            {"ridingAfix", a.ridingAfix},
            {"hfixCode", a.hfixCode},
            {"bonded", a.bonded},
            {"nonPeakBonds", a.nonPeakBonds},
            {"covalentRadius", a.covalentRadius},
            {"colour", a.colour},
            {"fragment", a.fragment},
            {"deleteMark", mark(a.deleteMark)},
            {"grownMark", mark(a.grownMark)},
            {"centroidMark", mark(a.centroidMark)}};
}

const Atom* findLabel(const ProgramState& ps, const std::string& label) {
    for (const Atom& atom : ps.atoms)
        if (atom.label == label) return &atom;
    return nullptr;
}

}  // namespace

json structureJson(const ProgramState& ps) {
    const UnitCell& c = ps.cell;
    json doc;
    doc["cell"] = {{"wavelength", c.wavelength}, {"cellA", c.cellA},
                   {"cellB", c.cellB},           {"cellC", c.cellC},
                   {"cellAlpha", c.cellAlpha},   {"cellBeta", c.cellBeta},
                   {"cellGamma", c.cellGamma},   {"cosAlpha", c.cosAlpha},
                   {"cosBeta", c.cosBeta},       {"cosGamma", c.cosGamma},
                   {"sinGamma", c.sinGamma},     {"yFromZ", c.yFromZ},
                   {"volumeFactor", c.volumeFactor}, {"zFromZ", c.zFromZ}};
    doc["lattType"] = ps.lattType;
    doc["sfacCount"] = ps.sfacCount;
    json sfac = json::array();
    for (int slot = 0; slot <= ps.sfacCount && slot < kSfacSlots; ++slot)
        sfac.push_back(elementJson(ps.sfacTable[slot]));
    doc["sfac"] = sfac;
    json ops = json::array();
    for (const SymOp& op : ps.symOps)
        ops.push_back({{"r", op.r}, {"t", op.t}, {"text", symOpText(op)}});
    doc["symOps"] = ops;
    json atoms = json::array();
    std::unordered_map<const Atom*, size_t> index;
    for (const Atom& atom : ps.atoms) {
        index.emplace(&atom, atoms.size());
        atoms.push_back(atomJson(atom));
    }
    doc["atoms"] = atoms;
    json bonds = json::array();
    for (const Atom& atom : ps.atoms)
        for (const Atom* partner : atom.bondList) bonds.push_back({index[&atom], index[partner]});
    doc["bonds"] = bonds;
    json texts;
    for (const ParameterTextField& field : kParameterTextFields)
        texts[field.name] = ps.texts.*field.text;
    doc["texts"] = texts;
    doc["actaFlag"] = ps.actaFlag;
    json errors = json::array();
    for (const ReaderError& e : ps.readerErrors)
        errors.push_back({{"number", e.number}, {"line", e.line}, {"message", e.message}});
    doc["errors"] = errors;
    doc["structureCentre"] = ps.structureCentre;
    return doc;
}

int runReport(const ReportOptions& options, std::ostream& out, std::ostream& err) {
    ProgramState ps;
    std::string error;
    if (options.defaultElementFile.empty()) {
        buildElementTable(ps.elements);
    } else if (!readElementFile(ps.elements, options.defaultElementFile, error)) {
        err << "resview: " << error << "\n";
        return 1;
    }
    if (!options.elementFile.empty() && !readElementFile(ps.elements, options.elementFile, error)) {
        err << "resview: " << error << "\n";
        return 1;
    }
    if (options.tolerance) ps.bondTolerance = *options.tolerance;
    ReadOutcome outcome = readStructureFile(ps, options.file, "");
    if (!outcome.loaded) {
        err << "resview: " << outcome.message << "\n";
        return 1;
    }
    rebuildConnectivity(ps);
    centreStructure(ps);
    json doc = structureJson(ps);
    if (!options.contactFirst.empty()) {
        const Atom* first = findLabel(ps, options.contactFirst);
        const Atom* second = findLabel(ps, options.contactSecond);
        if (!first || !second) {
            err << "resview: no atom labelled "
                << (first ? options.contactSecond : options.contactFirst) << "\n";
            return 1;
        }
        Contact contact = shortestContact(ps, *first, *second);
        doc["contact"] = {{"distance", contact.distance},
                          {"direct", atomDistance(*first, *second)},
                          {"opText", contact.opText},
                          {"translationText", contact.translationText}};
    }
    // Labels and texts may hold code-page bytes that are not UTF-8; replace rather than throw.
    out << doc.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    return 0;
}
