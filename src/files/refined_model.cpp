// A refinement's result brought into the model; see refined_model.h.
#include "files/refined_model.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/text_format.h"
#include "files/label_rules.h"

namespace {

// A value stored with 10 added is fixed by SHELXL's convention.
bool fixedValue(float value) {
    return std::abs(value) >= 5.0f;
}

std::map<std::string, std::vector<Atom*>> atomsByLabel(AtomList& atoms) {
    std::map<std::string, std::vector<Atom*>> byLabel;
    for (Atom& atom : atoms)
        if (!isPeak(atom) && !isCentroid(atom) && atom.grownMark != 'S')
            byLabel[upperName(atom.label)].push_back(&atom);
    return byLabel;
}

// Å between two fractional positions in the cell.
double distanceBetween(const UnitCell& cell, const Atom& a, const Atom& b) {
    Atom from = a, to = b;
    orthogonalise(cell, from);
    orthogonalise(cell, to);
    return std::hypot(from.orthX - to.orthX, from.orthY - to.orthY, from.orthZ - to.orthZ);
}

}  // namespace

int mergeRefinedSites(Structure& s, const std::vector<RefinedSite>& sites,
                      std::vector<std::string>& notes) {
    std::map<std::string, const RefinedSite*> byLabel;
    for (const RefinedSite& site : sites) byLabel.emplace(upperName(site.label), &site);
    int merged = 0;
    std::string missing;
    for (Atom& atom : s.atoms) {
        if (isPeak(atom) || isCentroid(atom)) continue;
        const auto found = byLabel.find(upperName(atom.label));
        if (found == byLabel.end()) {
            missing += (missing.empty() ? "" : " ") + atom.label;
            continue;
        }
        const RefinedSite& site = *found->second;
        float* xyz[3] = {&atom.x, &atom.y, &atom.z};
        const uint8_t fixed[3] = {atom.fixedX, atom.fixedY, atom.fixedZ};
        for (size_t k = 0; k < 3; ++k)
            if (fixed[k] == 0 && std::isfinite(site.xyz[k])) *xyz[k] = toSingle(site.xyz[k]);
        if (atom.kind == 2 && site.aniso) {
            float* u[6] = {&atom.u11, &atom.u22, &atom.u33, &atom.u23, &atom.u13, &atom.u12};
            for (size_t n = 0; n < 6; ++n)
                if (std::isfinite(site.u[n]) && !fixedValue(*u[n])) *u[n] = toSingle(site.u[n]);
        } else if (atom.kind == 1 && atom.u11 > 0 && !fixedValue(atom.u11) && site.uIso > 0) {
            atom.u11 = toSingle(site.uIso);
        }
        ++merged;
    }
    if (!missing.empty()) notes.push_back("Not in the engine's result: " + missing);
    return merged;
}

std::vector<std::string> instructionsOpenEngineIgnores(const Structure& s) {
    // what smtbx.refine's reading of a SHELX file leaves out or its run does not refine
    static const char* const kIgnored[] = {"EXTI", "SHEL", "OMIT", "SWAT",   "TWIN", "BASF",
                                           "SUMP", "EADP", "EXYZ", "HKLF 5", "MERG", "ACTA"};
    std::vector<std::string> found;
    for (const SourceLine& line : s.source.lines) {
        if (line.kind != SourceLineKind::Instruction) continue;
        const std::string text = upperCased(trimLeading(line.text()));
        for (const char* word : kIgnored) {
            const std::string name(word);
            const bool starts = text.compare(0, name.size(), name) == 0 &&
                                (text.size() == name.size() || isBlank(text[name.size()]));
            if (starts && std::find(found.begin(), found.end(), name) == found.end())
                found.push_back(name);
        }
    }
    return found;
}

AdoptedChange adoptRefinedModel(Structure& open, const Structure& refined) {
    AdoptedChange change;
    std::map<std::string, std::vector<Atom*>> byLabel = atomsByLabel(open.atoms);
    std::map<std::string, size_t> taken;
    for (const Atom& result : refined.atoms) {
        if (isPeak(result) || isCentroid(result)) continue;
        const std::string key = upperName(result.label);
        size_t& next = taken[key];
        const auto found = byLabel.find(key);
        if (found == byLabel.end() || next >= found->second.size()) {
            Atom& added = appendAtom(open);
            added = result;
            added.bondList.clear();
            added.sourceLine = -1;
            ++change.added;
            continue;
        }
        Atom& atom = *found->second[next++];
        // riding hydrogens are placed, not refined, and an engine may swap a group's labels
        const bool hydrogen = isHydrogenAtom(atom);
        const double moved = hydrogen ? 0.0 : distanceBetween(open.cell, atom, result);
        if (moved > change.movedMostDistance) {
            change.movedMostDistance = moved;
            change.movedMostLabel = atom.label;
        }
        atom.x = result.x;
        atom.y = result.y;
        atom.z = result.z;
        atom.fixedX = result.fixedX;
        atom.fixedY = result.fixedY;
        atom.fixedZ = result.fixedZ;
        atom.u11 = result.u11;
        atom.u22 = result.u22;
        atom.u33 = result.u33;
        atom.u12 = result.u12;
        atom.u13 = result.u13;
        atom.u23 = result.u23;
        atom.kind = result.kind;
        atom.targetKind = result.kind;
        atom.sof = result.sof;
        ++change.atoms;
    }
    open.atoms.remove_if([](const Atom& atom) { return isPeak(atom); });
    for (const Atom& result : refined.atoms) {
        if (!isPeak(result)) continue;
        Atom& peak = appendAtom(open);
        peak = result;
        peak.bondList.clear();
        peak.sourceLine = -1;
        ++change.peaks;
    }
    if (refined.texts.fvarText != "-") {
        open.texts.fvarText = refined.texts.fvarText;
        open.texts.fvarLeadText = refined.texts.fvarLeadText;
    }
    return change;
}
