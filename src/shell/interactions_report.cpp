// Hydrogen bonds and short contacts as JSON, for the report and the state dump.
#include "shell/interactions_report.h"

#include "shell/json_tree.h"

void writeHydrogenBonds(JsonWriter& w, const std::vector<HydrogenBond>& bonds) {
    w.beginArray();
    for (const HydrogenBond& b : bonds)
        writeObject(w, {{"donor", [&](JsonWriter& w) { w.value(b.donor->label); }},
                        {"hydrogen", [&](JsonWriter& w) { w.value(b.hydrogen->label); }},
                        {"acceptor", [&](JsonWriter& w) { w.value(b.acceptor->label); }},
                        {"op", [&](JsonWriter& w) { w.value(b.op); }},
                        {"dDH", [&](JsonWriter& w) { w.value(roundedTo(b.dDH, 1000)); }},
                        {"dHA", [&](JsonWriter& w) { w.value(roundedTo(b.dHA, 1000)); }},
                        {"dDA", [&](JsonWriter& w) { w.value(roundedTo(b.dDA, 1000)); }},
                        {"angleDHA", [&](JsonWriter& w) { w.value(roundedTo(b.angleDHA, 10)); }}});
    w.endArray();
}

void writeShortContacts(JsonWriter& w, const std::vector<ShortContact>& contacts) {
    w.beginArray();
    for (const ShortContact& c : contacts)
        writeObject(w, {{"atom1", [&](JsonWriter& w) { w.value(c.atom1->label); }},
                        {"atom2", [&](JsonWriter& w) { w.value(c.atom2->label); }},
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
