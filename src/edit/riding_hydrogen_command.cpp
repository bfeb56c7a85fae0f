// Riding hydrogens added to a picked atom.
#include "edit/riding_hydrogen_command.h"

#include <algorithm>

#include "files/atom_names.h"
#include "geometry/riding_hydrogens.h"
#include "geometry/split_sites.h"
#include "geometry/symmetry_equivalents.h"

namespace {

bool allFree(const Structure& ps, const Atom& parent, const std::vector<std::string>& labels) {
    for (const std::string& label : labels)
        if (label.size() > kLabelCapacity || !labelClash(ps, parent, label).empty()) return false;
    return true;
}

std::vector<std::string> lettered(const std::string& base, size_t count) {
    if (count == 1) return {base};
    std::vector<std::string> labels;
    for (size_t n = 0; n < count; ++n) labels.push_back(base + static_cast<char>('A' + n));
    return labels;
}

}  // namespace

std::vector<std::string> hydrogenLabels(const Structure& ps, const Atom& parent, size_t count) {
    if (parent.label.empty()) return {};
    for (const std::string& base : {"H" + parent.label.substr(1), "H" + parent.label}) {
        std::vector<std::string> labels = lettered(base, count);
        if (allFree(ps, parent, labels)) return labels;
    }
    return {};
}

std::string addRidingHydrogens(Structure& ps, Atom& parent, std::vector<std::string>* labels) {
    if (isPeak(parent) || isCentroid(parent) || parent.grownMark == 'S')
        return parent.label + ": no H here";
    const HydrogenPlan plan = planHydrogens(ps, parent, temperatureOf(ps.texts.tempText));
    if (!plan.problem.empty()) return plan.problem;
    const std::vector<std::string> names = hydrogenLabels(ps, parent, plan.positions.size());
    if (names.empty()) return "No label for its H";
    auto at = std::find_if(ps.atoms.begin(), ps.atoms.end(),
                           [&](const Atom& a) { return &a == &parent; });
    auto after = std::next(at);
    for (size_t n = 0; n < plan.positions.size(); ++n) {
        Atom h;
        h.label = h.labelAsRead = names[n];
        h.element = "H ";
        h.kind = h.targetKind = 1;
        h.u11 = static_cast<float>(-plan.uFactor);
        h.sof = parent.sof;
        h.part = parent.part;
        h.residue = parent.residue;
        const Cartesian& p = plan.positions[n];
        const Fractional f = fractionalFromCartesian(
            ps.cell, {p[0] + ps.structureCentre[0], p[1] + ps.structureCentre[1],
                      p[2] + ps.structureCentre[2]});
        h.x = static_cast<float>(f[0]);
        h.y = static_cast<float>(f[1]);
        h.z = static_cast<float>(f[2]);
        toViewFrame(ps, h);
        ps.atoms.insert(after, std::move(h));
    }
    parent.ridingAfix = static_cast<int16_t>(plan.afix);
    if (labels) *labels = names;
    return "";
}
