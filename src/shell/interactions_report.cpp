// Hydrogen bonds and short contacts as JSON, for the report and the state dump.
#include "shell/interactions_report.h"

#include "shell/json_tree.h"

namespace {

std::string nameOf(const Atom& atom, const AtomNaming* names) {
    return names ? names->name(atom) : atom.label;
}

}  // namespace

void writeHydrogenBonds(JsonWriter& w, const std::vector<HydrogenBond>& bonds,
                        const AtomNaming* names) {
    w.beginArray();
    for (const HydrogenBond& b : bonds)
        writeObject(w, {{"donor", [&](JsonWriter& w) { w.value(nameOf(*b.donor, names)); }},
                        {"hydrogen", [&](JsonWriter& w) { w.value(nameOf(*b.hydrogen, names)); }},
                        {"acceptor", [&](JsonWriter& w) { w.value(nameOf(*b.acceptor, names)); }},
                        {"op", [&](JsonWriter& w) { w.value(b.op); }},
                        {"dDH", [&](JsonWriter& w) { w.value(roundedTo(b.dDH, 1000)); }},
                        {"dHA", [&](JsonWriter& w) { w.value(roundedTo(b.dHA, 1000)); }},
                        {"dDA", [&](JsonWriter& w) { w.value(roundedTo(b.dDA, 1000)); }},
                        {"angleDHA", [&](JsonWriter& w) { w.value(roundedTo(b.angleDHA, 10)); }}});
    w.endArray();
}

void writeShortContacts(JsonWriter& w, const std::vector<ShortContact>& contacts,
                        const AtomNaming* names) {
    w.beginArray();
    for (const ShortContact& c : contacts)
        writeObject(w, {{"atom1", [&](JsonWriter& w) { w.value(nameOf(*c.atom1, names)); }},
                        {"atom2", [&](JsonWriter& w) { w.value(nameOf(*c.atom2, names)); }},
                        {"op", [&](JsonWriter& w) { w.value(c.op); }},
                        {"distance", [&](JsonWriter& w) { w.value(roundedTo(c.distance, 1000)); }}});
    w.endArray();
}

const char* interactionScopeName(InteractionScope scope) {
    return scope == InteractionScope::ShownAtoms ? "shownAtoms" : "asymmetricUnit";
}

nlohmann::json hydrogenBondsJson(const std::vector<HydrogenBond>& bonds) {
    return printedTree([&](JsonWriter& w) { writeHydrogenBonds(w, bonds); });
}

nlohmann::json shortContactsJson(const std::vector<ShortContact>& contacts) {
    return printedTree([&](JsonWriter& w) { writeShortContacts(w, contacts); });
}
