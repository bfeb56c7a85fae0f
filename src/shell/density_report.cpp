// The difference density as JSON; see density_report.h.
#include "shell/density_report.h"

#include <sstream>

void writeDensity(JsonWriter& w, const DensityState& d, const MapView& view) {
    const RefinementFigures& f = d.result.figures;
    static const DensityMap kNoMap;
    const DensityMap& map = d.maps ? (*d.maps)[static_cast<size_t>(view.kind)] : kNoMap;
    writeObject(
        w, {{"file", [&](JsonWriter& w) { w.value(d.reflections.path); }},
            {"error", [&](JsonWriter& w) { w.value(d.result.error); }},
            {"reflectionsRead", [&](JsonWriter& w) { w.value(f.read); }},
            {"unique", [&](JsonWriter& w) { w.value(f.unique); }},
            {"used", [&](JsonWriter& w) { w.value(f.used); }},
            {"r1All", [&](JsonWriter& w) { w.value(f.r1All); }},
            {"r1Obs", [&](JsonWriter& w) { w.value(f.r1Obs); }},
            {"nObs", [&](JsonWriter& w) { w.value(f.nObs); }},
            {"wR2", [&](JsonWriter& w) { w.value(f.wR2); }},
            {"goof", [&](JsonWriter& w) { w.value(f.goof); }},
            {"scale", [&](JsonWriter& w) { w.value(f.scale); }},
            {"parameters", [&](JsonWriter& w) { w.value(f.parameters); }},
            {"map",
             [&](JsonWriter& w) {
                 writeObject(w, {{"type", [&](JsonWriter& w) { w.value(mapKindName(view.kind)); }},
                                 {"sigma", [&](JsonWriter& w) { w.value(map.sigma); }},
                                 {"max", [&](JsonWriter& w) { w.value(map.max); }},
                                 {"min", [&](JsonWriter& w) { w.value(map.min); }},
                                 {"nu", [&](JsonWriter& w) { w.value(map.nu); }},
                                 {"nv", [&](JsonWriter& w) { w.value(map.nv); }},
                                 {"nw", [&](JsonWriter& w) { w.value(map.nw); }},
                                 {"filePhases", [&](JsonWriter& w) { w.value(map.filePhases); }},
                                 {"level", [&](JsonWriter& w) { w.value(view.level); }},
                                 {"shown", [&](JsonWriter& w) { w.value(view.shown); }},
                                 {"radius", [&](JsonWriter& w) { w.value(view.radius); }}});
             }},
            {"peaks", [&](JsonWriter& w) {
                 w.beginArray();
                 for (const MapPeak& p : d.peaks)
                     writeObject(w, {{"x", [&](JsonWriter& w) { w.value(p.x); }},
                                     {"y", [&](JsonWriter& w) { w.value(p.y); }},
                                     {"z", [&](JsonWriter& w) { w.value(p.z); }},
                                     {"height", [&](JsonWriter& w) { w.value(p.height); }},
                                     {"nearest", [&](JsonWriter& w) { w.value(p.nearest); }},
                                     {"distance", [&](JsonWriter& w) { w.value(p.distance); }}});
                 w.endArray();
             }}});
}

nlohmann::json densityJson(const DensityState& density, const MapView& view) {
    std::ostringstream text;
    {
        JsonWriter w(text);
        writeDensity(w, density, view);
    }
    return nlohmann::json::parse(text.str());
}
