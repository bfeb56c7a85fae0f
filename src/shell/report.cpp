// The batch report: a structure file read as the File command reads it, printed as JSON.
#include "shell/report.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/parallel_parts.h"
#include "edit/check_command.h"
#include "edit/density_menu.h"
#include "files/element_file.h"
#include "files/ins_reader.h"
#include "files/structure_load.h"
#include "geometry/adp.h"
#include "geometry/contacts.h"
#include "geometry/growing.h"
#include "geometry/packing.h"
#include "geometry/symmetry_equivalents.h"
#include "model/atom_naming.h"
#include "model/connectivity.h"
#include "render/projected_atoms.h"
#include "shell/check_report.h"
#include "shell/density_report.h"
#include "shell/interactions_report.h"
#include "shell/restraints_report.h"

using nlohmann::json;

namespace {

void writeElement(JsonWriter& w, const ElementInfo& row) {
    static const JsonFields<ElementInfo> fields{
        {"symbol", [](JsonWriter& w, const ElementInfo& e) { w.value(e.symbol); }},
        {"atomicNumber", [](JsonWriter& w, const ElementInfo& e) { w.value(e.atomicNumber); }},
        {"radius", [](JsonWriter& w, const ElementInfo& e) { w.value(e.radius); }},
        {"colour", [](JsonWriter& w, const ElementInfo& e) { w.value(e.colour); }},
        {"name", [](JsonWriter& w, const ElementInfo& e) { w.value(e.name); }},
    };
    fields.write(w, row);
}

// An atom with the colour the picture gives it, which the element table decides.
struct AtomRecord {
    const Atom& atom;
    uint8_t colour;
};
using AtomFields = JsonFields<AtomRecord>;
// One line a field; the writer sorts the keys.
const AtomFields kAtomFields{
    {"label", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.label); }},
    {"labelAsRead", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.labelAsRead); }},
    {"element", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.element); }},
    {"x", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.x); }},
    {"y", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.y); }},
    {"z", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.z); }},
    {"fixedX", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.fixedX); }},
    {"fixedY", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.fixedY); }},
    {"fixedZ", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.fixedZ); }},
    {"orthX", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.orthX); }},
    {"orthY", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.orthY); }},
    {"orthZ", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.orthZ); }},
    {"u11", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.u11); }},
    {"u22", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.u22); }},
    {"u33", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.u33); }},
    {"u12", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.u12); }},
    {"u13", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.u13); }},
    {"u23", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.u23); }},
    {"sof", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.sof); }},
    {"kind", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.kind); }},
    {"targetKind", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.targetKind); }},
    {"ridingAfix", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.ridingAfix); }},
    {"hfixCode", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.hfixCode); }},
    {"bonded", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.bonded); }},
    {"nonPeakBonds", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.nonPeakBonds); }},
    {"covalentRadius", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.covalentRadius); }},
    {"colour", [](JsonWriter& w, const AtomRecord& r) { w.value(r.colour); }},
    {"fragment", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.fragment); }},
    {"part", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.part); }},
    {"residue", [](JsonWriter& w, const AtomRecord& r) { w.value(r.atom.residue); }},
    {"deleteMark",
     [](JsonWriter& w, const AtomRecord& r) { w.value(std::string_view(&r.atom.deleteMark, 1)); }},
    {"grownMark",
     [](JsonWriter& w, const AtomRecord& r) { w.value(std::string_view(&r.atom.grownMark, 1)); }},
    {"centroidMark",
     [](JsonWriter& w, const AtomRecord& r) {
         w.value(std::string_view(&r.atom.centroidMark, 1));
     }},
};

void writeCell(JsonWriter& w, const UnitCell& c) {
    writeObject(w, {{"wavelength", [&](JsonWriter& w) { w.value(c.wavelength); }},
                    {"cellA", [&](JsonWriter& w) { w.value(c.cellA); }},
                    {"cellB", [&](JsonWriter& w) { w.value(c.cellB); }},
                    {"cellC", [&](JsonWriter& w) { w.value(c.cellC); }},
                    {"cellAlpha", [&](JsonWriter& w) { w.value(c.cellAlpha); }},
                    {"cellBeta", [&](JsonWriter& w) { w.value(c.cellBeta); }},
                    {"cellGamma", [&](JsonWriter& w) { w.value(c.cellGamma); }},
                    {"cosAlpha", [&](JsonWriter& w) { w.value(c.cosAlpha); }},
                    {"cosBeta", [&](JsonWriter& w) { w.value(c.cosBeta); }},
                    {"cosGamma", [&](JsonWriter& w) { w.value(c.cosGamma); }},
                    {"sinGamma", [&](JsonWriter& w) { w.value(c.sinGamma); }},
                    {"yFromZ", [&](JsonWriter& w) { w.value(c.yFromZ); }},
                    {"volumeFactor", [&](JsonWriter& w) { w.value(c.volumeFactor); }},
                    {"zFromZ", [&](JsonWriter& w) { w.value(c.zFromZ); }}});
}

void writeSymOps(JsonWriter& w, const SymOpList& symOps) {
    w.beginArray();
    for (const SymOp& op : symOps)
        writeObject(w, {{"r", [&](JsonWriter& w) { w.value(op.r); }},
                        {"t", [&](JsonWriter& w) { w.value(op.t); }},
                        {"text", [&](JsonWriter& w) { w.value(symOpText(op)); }}});
    w.endArray();
}

// Each bond as the pair of its atoms' places in the atom list.
void writeBonds(JsonWriter& w, const AtomList& atoms) {
    std::unordered_map<const Atom*, size_t> index;
    index.reserve(atoms.size());
    for (const Atom& atom : atoms) index.emplace(&atom, index.size());
    w.beginArray();
    for (const Atom& atom : atoms)
        for (const Atom* partner : atom.bondList) {
            w.beginArray();
            w.value(index[&atom]);
            w.value(index[partner]);
            w.endArray();
        }
    w.endArray();
}

void writeTexts(JsonWriter& w, const ParameterTexts& texts) {
    std::vector<JsonMember> members;
    for (const ParameterTextField& field : kParameterTextFields)
        members.push_back({field.name, [&](JsonWriter& w) { w.value(texts.*field.text); }});
    writeObject(w, std::move(members));
}

void writeErrors(JsonWriter& w, const std::vector<ReaderError>& errors) {
    w.beginArray();
    for (const ReaderError& e : errors)
        writeObject(w, {{"number", [&](JsonWriter& w) { w.value(e.number); }},
                        {"line", [&](JsonWriter& w) { w.value(e.line); }},
                        {"message", [&](JsonWriter& w) { w.value(e.message); }}});
    w.endArray();
}

// Principal radii (Å, at the probability) with their unit axes, largest first.
void writeAdp(JsonWriter& w, const AtomAdp& adp) {
    w.beginObject();
    w.key("npd");
    w.value(adp.npd);
    w.key("principal");
    w.beginArray();
    for (int n = 0; n < 3; ++n) {
        w.beginArray();
        w.value(adp.radii[n]);
        w.value(adp.axes[n]);
        w.endArray();
    }
    w.endArray();
    w.key("ueq");
    w.value(adp.ueq);
    w.endObject();
}

// For each atom read from a CIF site (in atom-list order): its place in the list, the label
// it has and its residue, and the site's label in the CIF.
void writeCifLabels(JsonWriter& w, const ProgramState& ps) {
    const auto& sites = ps.cifBlock.siteLabels;
    w.beginArray();
    size_t index = 0;
    for (const Atom& atom : ps.atoms) {
        auto site = std::lower_bound(sites.begin(), sites.end(), atom.sourceLine,
                                     [](const auto& entry, int32_t line) { return entry.first < line; });
        if (atom.sourceLine >= 0 && site != sites.end() && site->first == atom.sourceLine &&
            atom.grownMark != 'S')
            writeObject(w, {{"atom", [&](JsonWriter& w) { w.value(index); }},
                            {"label", [&](JsonWriter& w) { w.value(atom.label); }},
                            {"residue", [&](JsonWriter& w) { w.value(atom.residue); }},
                            {"cifLabel", [&](JsonWriter& w) { w.value(site->second); }}});
        ++index;
    }
    w.endArray();
}

}  // namespace

void writeAtomJson(JsonWriter& w, const Atom& atom, uint8_t colour, const AtomAdp& adp) {
    w.beginObject();
    w.key("adp");  // sorts before every other field
    writeAdp(w, adp);
    kAtomFields.writeMembers(w, {atom, colour});
    w.endObject();
}

namespace {

constexpr size_t kAtomsPerRun = 256;  // atoms one thread prints at a time
constexpr unsigned kMostPrintThreads = 8;
constexpr size_t kRunsPerThread = 4;  // runs held at once: a wave of them is printed, then put in

// Runs of atoms [first, first + kAtomsPerRun) printed on several threads, each starting from
// the walk state in `starts`, into `printed`.
void printRuns(const JsonWriter& w, const ElementTable& elements,
               const std::vector<const Atom*>& atoms, size_t first,
               const std::vector<AdpWalk>& starts, std::vector<std::string>& printed,
               unsigned threads) {
    runTasks(starts.size(), threads, [&](size_t r) {
        const size_t from = first + r * kAtomsPerRun;
        const size_t to = std::min(atoms.size(), from + kAtomsPerRun);
        JsonWriter part(w, from == 0);
        AdpWalk adps = starts[r];
        ElementColours colours(elements);
        for (size_t k = from; k < to; ++k)
            writeAtomJson(part, *atoms[k], colours.of(*atoms[k]), adps.next(*atoms[k]));
        printed[r] = part.takePrinted();
    });
}

// The atoms array's elements in list order, the text one writer prints. The ellipsoids are
// the costly part and depend only on each atom and the Ueq the walk carries down the list,
// which a cheap pass hands to each run; the runs are printed on several threads.
void writeAtoms(JsonWriter& w, const ProgramState& ps) {
    const double scale = ellipsoidScale(ps.ellipsoidProbability);
    std::vector<const Atom*> atoms;
    atoms.reserve(ps.atoms.size());
    for (const Atom& atom : ps.atoms) atoms.push_back(&atom);
    const unsigned threads = partCount(atoms.size(), kAtomsPerRun, kMostPrintThreads);
    AdpWalk carried(ps.cell, scale);  // the walk where the next run starts
    if (threads <= 1) {
        ElementColours colours(ps.elements);
        for (const Atom* atom : atoms)
            writeAtomJson(w, *atom, colours.of(*atom), carried.next(*atom));
        return;
    }
    const size_t wave = threads * kRunsPerThread;
    std::vector<AdpWalk> starts;
    starts.reserve(wave);
    std::vector<std::string> printed(wave);
    for (size_t first = 0; first < atoms.size(); first += wave * kAtomsPerRun) {
        starts.clear();
        for (size_t from = first; from < atoms.size() && starts.size() < wave;
             from += kAtomsPerRun) {
            starts.push_back(carried);
            const size_t to = std::min(atoms.size(), from + kAtomsPerRun);
            for (size_t k = from; k < to; ++k) carried.skip(*atoms[k]);
        }
        printRuns(w, ps.elements, atoms, first, starts, printed, threads);
        for (size_t r = 0; r < starts.size(); ++r) w.appendPrinted(printed[r]);
    }
}

}  // namespace

std::vector<JsonMember> structureMembers(const ProgramState& ps) {
    std::vector<JsonMember> members{
        {"cell", [&](JsonWriter& w) { writeCell(w, ps.cell); }},
        {"lattType", [&](JsonWriter& w) { w.value(ps.lattType); }},
        {"sfacCount", [&](JsonWriter& w) { w.value(ps.sfacCount); }},
        {"sfac",
         [&](JsonWriter& w) {
             w.beginArray();
             for (int slot = 0; slot <= ps.sfacCount && slot < kSfacSlots; ++slot)
                 writeElement(w, ps.sfacTable[slot]);
             w.endArray();
         }},
        {"symOps", [&](JsonWriter& w) { writeSymOps(w, ps.symOps); }},
        {"atoms",
         [&](JsonWriter& w) {
             w.beginArray();
             writeAtoms(w, ps);
             w.endArray();
         }},
        {"bonds", [&](JsonWriter& w) { writeBonds(w, ps.atoms); }},
        {"texts", [&](JsonWriter& w) { writeTexts(w, ps.texts); }},
        {"suggestedWghtText", [&](JsonWriter& w) { w.value(ps.suggestedWghtText); }},
        {"actaFlag", [&](JsonWriter& w) { w.value(ps.actaFlag); }},
        {"errors", [&](JsonWriter& w) { writeErrors(w, ps.readerErrors); }},
        {"structureCentre", [&](JsonWriter& w) { w.value(ps.structureCentre); }},
    };
    // only for a CIF, so the document of a .res stays as it was
    const CifBlockChoice& block = ps.cifBlock;
    if (!block.path.empty())
        members.push_back(
            {"cifBlock", [&block](JsonWriter& w) {
                 writeObject(w, {{"name", [&](JsonWriter& w) { w.value(block.name); }},
                                 {"index", [&](JsonWriter& w) { w.value(block.index); }},
                                 {"count", [&](JsonWriter& w) { w.value(block.count); }},
                                 {"embedded", [&](JsonWriter& w) { w.value(block.embedded); }}});
             }});
    // only for the sites of a CIF: each atom read from one, its label and the CIF's
    if (!block.siteLabels.empty())
        members.push_back({"cifLabels", [&ps](JsonWriter& w) { writeCifLabels(w, ps); }});
    // only where an atom was over the bound, so other documents stay as they were
    if (!ps.neighbourLimitMessage.empty())
        members.push_back(
            {"neighbourLimit", [&](JsonWriter& w) { w.value(ps.neighbourLimitMessage); }});
    return members;
}

json structureJson(const ProgramState& ps) {
    std::ostringstream text;
    {
        JsonWriter w(text);
        writeObject(w, structureMembers(ps));
    }
    return json::parse(text.str());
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
    if (options.probability) ps.ellipsoidProbability = *options.probability;
    ReadOutcome outcome = loadStructureFile(ps, options.file, "");
    if (!outcome.loaded) {
        err << "resview: " << outcome.message << "\n";
        return 1;
    }
    PackStop packStop = PackStop::Done;
    if (options.pack) {
        // the packed atoms carry grownMark "S"
        packStop = packCellWith(ps, *options.pack, {}).stop;
        rebuildConnectivity(ps);
        centreStructure(ps);
    }
    std::vector<JsonMember> members = structureMembers(ps);
    // only when packing stopped at a bound, so other documents stay as they were
    if (packStop == PackStop::AtomLimit)
        members.push_back(
            {"packLimit", [](JsonWriter& w) { w.value(static_cast<int64_t>(kGrowAtomLimit)); }});
    if (packStop == PackStop::ContactLimit)
        members.push_back({"packContactLimit", [](JsonWriter& w) {
                               w.value(static_cast<int64_t>(kPackMostContacts));
                           }});
    Contact contact;
    const Atom* first = nullptr;
    const Atom* second = nullptr;
    if (!options.contactFirst.empty()) {
        first = findAtomNamed(ps, options.contactFirst);
        second = findAtomNamed(ps, options.contactSecond);
        if (!first || !second) {
            err << "resview: no atom labelled "
                << (first ? options.contactSecond : options.contactFirst) << "\n";
            return 1;
        }
        contact = shortestContact(ps, *first, *second);
        members.push_back(
            {"contact", [&](JsonWriter& w) {
                 writeObject(
                     w, {{"distance", [&](JsonWriter& w) { w.value(contact.distance); }},
                         {"direct", [&](JsonWriter& w) { w.value(atomDistance(*first, *second)); }},
                         {"opText", [&](JsonWriter& w) { w.value(contact.opText); }},
                         {"translationText",
                          [&](JsonWriter& w) { w.value(contact.translationText); }}});
             }});
    }
    std::vector<HydrogenBond> hbonds;
    std::vector<ShortContact> contacts;
    std::optional<AtomNaming> names;
    if (options.interactions) {
        const InteractionScope scope = interactionScope(ps);
        SearchStop hbondStop = SearchStop::Done, contactStop = SearchStop::Done;
        hbonds = findHydrogenBonds(ps, options.limits, scope, &hbondStop);
        contacts = findShortContacts(ps, options.limits, scope, &contactStop);
        // only when a bound ended a search, so other documents stay as they were
        for (const auto& entry : {std::pair{"hbondsStopped", hbondStop},
                                  std::pair{"contactsStopped", contactStop}})
            if (const SearchStop stop = entry.second; stop != SearchStop::Done)
                members.push_back({entry.first, [stop](JsonWriter& w) {
                                       w.value(stop == SearchStop::InteractionLimit
                                                   ? "interactionLimit"
                                                   : "lookLimit");
                                   }});
        names.emplace(ps);
        members.push_back({"interactionSearch",
                           [scope](JsonWriter& w) { w.value(interactionScopeName(scope)); }});
        members.push_back({"intramolecularContacts",
                           [&](JsonWriter& w) { w.value(options.limits.intramolecular); }});
        members.push_back({"hbonds", [&](JsonWriter& w) { writeHydrogenBonds(w, hbonds, &*names); }});
        members.push_back({"contacts", [&](JsonWriter& w) { writeShortContacts(w, contacts, &*names); }});
    }
    if (options.restraints) {
        members.push_back({"restraints", [&](JsonWriter& w) { writeRestraints(w, ps); }});
        members.push_back({"freeVariables", [&](JsonWriter& w) { writeFreeVariables(w, ps); }});
    }
    if (options.density) {
        ps.map.kind = options.mapKind;
        ps.density.peakCount = options.peakCount;
        const std::string message =
            openReflections(ps.density, ps, options.reflectionFile, options.file);
        if (!message.empty()) {
            err << "resview: " << message << "\n";
            return 1;
        }
        if (options.filePhases && *options.filePhases != ps.density.filePhases) {
            if (*options.filePhases && !ps.density.reflections.hasPhases) {
                err << "resview: no phases in " << ps.density.reflections.path << "\n";
                return 1;
            }
            ps.density.filePhases = *options.filePhases;
            recomputeDensity(ps.density, ps);
        }
        members.push_back({"density", [&](JsonWriter& w) { writeDensity(w, ps.density, ps.map); }});
    }
    CheckResult check;
    std::vector<AlertRecord> alerts;
    if (options.validate) {
        CheckOptions checkOptions;
        // the map of the reflections, when they were asked for or lie beside the file
        if (!options.density)
            (void)openReflections(ps.density, ps, options.reflectionFile, options.file);
        checkOptions.density = residualDensityOf(ps.density);
        check = checkStructure(ps, checkOptions);
        alerts = alertRecords(check.alerts);
        members.push_back({"alerts", [&](JsonWriter& w) { writeAlerts(w, alerts); }});
        members.push_back(
            {"rigidBond", [&](JsonWriter& w) { writeRigidBonds(w, check.rigidBonds); }});
        members.push_back({"voids", [&](JsonWriter& w) { writeVoids(w, *check.voids); }});
    }
    {
        // Labels and texts may hold code-page bytes that are not UTF-8; they print replaced.
        JsonWriter w(out);
        writeObject(w, std::move(members));
    }
    out << "\n";
    return 0;
}
