// The scripted run's state dump.
#include "shell/state_dump.h"

#include <fstream>
#include <iostream>

#include "edit/density_menu.h"
#include "edit/refinement_run.h"
#include "platform/device.h"
#include "shell/check_report.h"
#include "shell/density_report.h"
#include "shell/main_screen.h"
#include "shell/refine_batch.h"
#include "shell/report.h"
#include "shell/restraints_report.h"

using nlohmann::json;

namespace {

std::string utf8(const std::string& text) {
    return utf8FromCp437(text);
}

json statusJson(const Ui& ui) {
    json status = json::array();
    for (int line = 1; line <= kStatusLines; ++line)
        status.push_back({{"line", line},
                          {"text", utf8(ui.status[line].text)},
                          {"colour", ui.status[line].colour}});
    return status;
}

json buttonsJson(const Ui& ui) {
    json buttons = json::array();
    for (int n = 1; n <= kButtonCount; ++n) {
        const MenuButton& b = ui.buttons[n];
        if (!b.defined) continue;
        buttons.push_back({{"number", n},
                           {"caption", utf8(b.caption)},
                           {"x1", b.x1},
                           {"y1", b.y1},
                           {"x2", b.x2},
                           {"y2", b.y2},
                           {"textColour", b.textColour},
                           {"frameColour", b.frameColour}});
    }
    return buttons;
}

json elementsJson(const ElementTable& table) {
    json elements = json::array();
    for (const ElementInfo& row : table)
        elements.push_back({{"symbol", row.symbol},
                            {"atomicNumber", row.atomicNumber},
                            {"radius", row.radius},
                            {"colour", row.colour},
                            {"name", row.name}});
    return elements;
}

}  // namespace

json stateJson(const ProgramState& ps, Ui& ui) {
    json doc = structureJson(ps);
    doc["status"] = statusJson(ui);
    doc["buttons"] = buttonsJson(ui);
    doc["state"] = {{"structureLoaded", ps.structureLoaded},
                    {"stereo", ps.stereo},
                    {"showQ", ps.showQ},
                    {"showH", ps.showH},
                    {"showLabels", ps.showLabels},
                    {"showCell", ps.showCell},
                    {"showEllipsoids", ps.showEllipsoids},
                    // the disorder component drawn alone, null while every PART is
                    {"shownPart", ps.shownPart == kEveryPart ? json(nullptr) : json(ps.shownPart)},
                    {"ellipsoidProbability", ps.ellipsoidProbability},
                    {"scale", ps.scale},
                    {"offsetX", ps.offsetX},
                    {"offsetY", ps.offsetY},
                    {"rotationStep", ps.rotationStep},
                    {"bondTolerance", ps.bondTolerance},
                    {"drawColour", ps.drawColour},
                    {"viewMatrix", ps.viewMatrix},
                    {"pendingAxis", 0},  // a turn is applied when its key is handled
                    {"centroidCounter", ps.centroidCounter},
                    {"structureFileName", ps.structureFileName},
                    {"fileCaption", utf8(fileCaption(ps))},
                    {"windowTitle", ui.dev->title},
                    {"dialogDirectory", ps.dialogDirectory},
                    {"startDirectory", ps.startDirectory},
                    {"mainMenuShown", ps.mainMenuShown},
                    {"labelEditHighlight", ps.labelEditHighlight},
                    {"hfixHighlight", ps.hfixHighlight},
                    {"anisoHighlight", ps.anisoHighlight},
                    {"centroidSelectMode", ps.centroidSelectMode},
                    {"directoryListTop", ps.directoryListTop},
                    {"fileListTop", ps.fileListTop},
                    {"atomCount", ps.atomCount},
                    {"quitRequested", ps.quitRequested},
                    {"figureWidthMm", ps.figureWidthMm},
                    {"figureStyle", ps.figureBlack ? "black" : "colour"},
                    {"figureFontPt", ps.figureFontPt},
                    {"figureDpi", ps.figureDpi},
                    {"figureHLabels", ps.figureHLabels},
                    {"unsavedChanges", hasUnsavedChanges(ps)},
                    {"undoDepth", undoDepth(ps)},
                    {"redoDepth", redoDepth(ps)},
                    {"interactionMargin", ps.interactionLimits.margin},
                    {"interactionMinAngle", ps.interactionLimits.minAngle},
                    {"interactionChDonors", ps.interactionLimits.chDonors},
                    {"interactionIntramolecular", ps.interactionLimits.intramolecular},
                    {"interactionPartnerMolecules", ps.interactionLimits.partnerMolecules},
                    {"addedInstructions", ps.addedInstructions}};
    json lines = json::array();
    for (const InteractionLine& line : ps.interactionLines)
        lines.push_back({{"from", line.fromLabel},
                         {"to", line.toLabel},
                         {"op", line.op},
                         {"hydrogenBond", line.hydrogenBond}});
    doc["interactionLines"] = lines;
    doc["restraints"] = restraintsJson(ps);
    doc["freeVariables"] = freeVariablesJson(ps);
    doc["state"]["addedRestraints"] = ps.addedRestraints;
    doc["state"]["removedRestraints"] = ps.removedRestraints;
    json before = json::array();
    for (const auto& [line, text] : ps.restraintsBeforeAtoms)
        before.push_back({{"line", line}, {"lines", text}});
    doc["state"]["restraintsBeforeAtoms"] = before;
    // the last Check, null before the first; the atoms its listing marks in the picture
    doc["checkAlerts"] = ps.checkAlerts ? alertsJson(*ps.checkAlerts) : json(nullptr);
    doc["checkVoids"] = ps.checkVoids ? voidsJson(*ps.checkVoids) : json(nullptr);
    doc["checkHighlight"] = ps.checkHighlight;
    // the view positions the drawing used, beside the report's fields
    for (size_t n = 0; n < ps.atoms.size(); ++n) {
        const ProjectedAtom at =
            n < ps.picture.atoms.size() ? ps.picture.atoms[n] : ProjectedAtom{};
        json& entry = doc["atoms"][n];
        entry["viewX"] = at.viewX;
        entry["viewY"] = at.viewY;
        entry["stereoX"] = at.stereoX;
    }
    doc["refinement"] = refinementJson(ps.refine);
    doc["refinement"]["shelxl"] = shelxlProgram(ps.refine.shelxlPath);
    doc["refinement"]["chosenEngine"] = engineName(engineOf(ps.refine));
    // R1 and the map of the reflections, with how the map is drawn
    doc["density"] = densityJson(ps.density, ps.map);
    doc["density"]["hasReflections"] = ps.density.hasReflections;
    doc["density"]["statusTexts"] = densityStatusTexts(ps.density);
    doc["density"]["phasesInFile"] = ps.density.reflections.hasPhases;
    doc["density"]["peaksFromMap"] = ps.peaksFromMap.set;
    size_t atomIndex = 0;  // a Q peak's height, as read or as the map gave it
    for (const Atom& atom : ps.atoms) {
        if (isPeak(atom)) doc["atoms"][atomIndex]["peakHeight"] = atom.peakHeight;
        ++atomIndex;
    }
    doc["elements"] = elementsJson(ps.elements);
    json tones = json::array();
    for (const ToneRecord& tone : takeTones(*ui.dev)) tones.push_back({tone.hertz, tone.ms});
    doc["tones"] = tones;
    doc["console"] = utf8(consoleText(*ui.dev));
    return doc;
}

void writeStateDump(const ProgramState& ps, Ui& ui, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << stateJson(ps, ui).dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    if (!out) std::cerr << "resview: cannot write " << path << "\n";
}
