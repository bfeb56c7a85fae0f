// The Check's findings as JSON, for the report (--validate) and the state dump.
#include "shell/check_report.h"

#include <string>

#include "geometry/interactions.h"
#include "shell/json_tree.h"

void writeAlerts(JsonWriter& w, const std::vector<AlertRecord>& alerts) {
    w.beginArray();
    for (const AlertRecord& a : alerts)
        writeObject(w, {{"level", [&](JsonWriter& w) { w.value(std::string(1, a.level)); }},
                        {"code", [&](JsonWriter& w) { w.value(a.code); }},
                        {"message", [&](JsonWriter& w) { w.value(a.message); }},
                        {"atoms",
                         [&](JsonWriter& w) {
                             w.beginArray();
                             for (const std::string& atom : a.atoms) w.value(atom);
                             w.endArray();
                         }},
                        {"values", [&](JsonWriter& w) {
                             w.beginArray();
                             for (double v : a.values) w.value(roundedTo(v, 1e6));
                             w.endArray();
                         }}});
    w.endArray();
}

void writeRigidBonds(JsonWriter& w, const std::vector<RigidBondPair>& pairs) {
    w.beginArray();
    for (const RigidBondPair& p : pairs)
        writeObject(w,
                    {{"atom1", [&](JsonWriter& w) { w.value(htabName(*p.atom1)); }},
                     {"atom2", [&](JsonWriter& w) { w.value(htabName(*p.atom2)); }},
                     {"deltaMSDA", [&](JsonWriter& w) { w.value(roundedTo(p.deltaMsda, 1e6)); }}});
    w.endArray();
}

void writeVoids(JsonWriter& w, const VoidSummary& v) {
    writeObject(w,
                {{"count", [&](JsonWriter& w) { w.value(v.count); }},
                 {"largest", [&](JsonWriter& w) { w.value(roundedTo(v.largest, 10)); }},
                 {"total", [&](JsonWriter& w) { w.value(roundedTo(v.total, 10)); }},
                 {"percentOfCell", [&](JsonWriter& w) { w.value(roundedTo(v.percentOfCell, 10)); }},
                 {"volumes",
                  [&](JsonWriter& w) {
                      w.beginArray();
                      for (double volume : v.volumes) w.value(roundedTo(volume, 10));
                      w.endArray();
                  }},
                 {"probe", [&](JsonWriter& w) { w.value(kVoidProbeRadius); }},
                 {"gridStep", [&](JsonWriter& w) { w.value(v.step); }},
                 {"grid", [&](JsonWriter& w) { w.value(v.grid); }}});
}

nlohmann::json alertsJson(const std::vector<AlertRecord>& alerts) {
    return printedTree([&](JsonWriter& w) { writeAlerts(w, alerts); });
}

nlohmann::json voidsJson(const VoidSummary& voids) {
    return printedTree([&](JsonWriter& w) { writeVoids(w, voids); });
}
