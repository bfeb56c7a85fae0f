// The restraints and the free variables as JSON.
#include "shell/restraints_report.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "edit/restraint_commands.h"
#include "model/free_variables.h"
#include "shell/json_tree.h"

void writeRestraints(JsonWriter& w, const Structure& ps) {
    w.beginArray();
    for (const ListedRestraint& listed : listedRestraints(ps)) {
        const RestraintLine& r = listed.restraint;
        writeObject(w, {{"kind", [&](JsonWriter& w) { w.value(r.kind); }},
                        {"suffix", [&](JsonWriter& w) { w.value(r.suffix); }},
                        {"values",
                         [&](JsonWriter& w) {
                             w.beginArray();
                             for (const std::string& v : r.values) w.value(v);
                             w.endArray();
                         }},
                        {"atoms",
                         [&](JsonWriter& w) {
                             w.beginArray();
                             for (const std::string& a : r.atoms) w.value(a);
                             w.endArray();
                         }},
                        {"line", [&](JsonWriter& w) { w.value(static_cast<int64_t>(r.line)); }},
                        {"text", [&](JsonWriter& w) { w.value(r.text); }},
                        {"added", [&](JsonWriter& w) { w.value(listed.added); }}});
    }
    w.endArray();
}

void writeFreeVariables(JsonWriter& w, const Structure& ps) {
    const std::vector<double> values = freeVariablesOf(ps.texts);
    size_t count = values.size();
    for (const Atom& atom : ps.atoms)
        if (atom.grownMark != 'S')
            count = std::max(count, static_cast<size_t>(std::abs(freeVariableOf(atom.sof))));
    w.beginArray();
    for (size_t n = 1; n <= count; ++n) {
        const auto labels = [&](int sign) {
            return [&ps, n, sign](JsonWriter& w) {
                w.beginArray();
                for (const Atom& atom : ps.atoms)
                    if (atom.grownMark != 'S' &&
                        freeVariableOf(atom.sof) == sign * static_cast<int>(n))
                        w.value(atom.label);
                w.endArray();
            };
        };
        writeObject(w, {{"number", [&](JsonWriter& w) { w.value(static_cast<int64_t>(n)); }},
                        {"value",
                         [&](JsonWriter& w) {
                             w.value(n <= values.size() ? values[n - 1]
                                                        : std::numeric_limits<double>::quiet_NaN());
                         }},
                        {"atoms", labels(1)},
                        {"complement", labels(-1)}});
    }
    w.endArray();
}

nlohmann::json restraintsJson(const Structure& ps) {
    return printedTree([&](JsonWriter& w) { writeRestraints(w, ps); });
}

nlohmann::json freeVariablesJson(const Structure& ps) {
    return printedTree([&](JsonWriter& w) { writeFreeVariables(w, ps); });
}
