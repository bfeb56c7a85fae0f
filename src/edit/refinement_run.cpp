// One refinement cycle apart from the screen; see refinement_run.h.
#include "edit/refinement_run.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/text_format.h"
#include "files/file_bytes.h"
#include "files/ins_reader.h"
#include "files/ins_writer.h"
#include "files/refined_model.h"
#include "files/refined_sites.h"
#include "files/safe_output.h"
#include "ui/message_text.h"

namespace fs = std::filesystem;

struct RefinePlan {
    RefineEngine engine = RefineEngine::OpenEngine;
    std::string folder;  // the run's own folder, removed with the plan
    std::string stem;    // NAME
    std::string insPath, hklPath;
    bool capitals = false;  // NAME.INS: the files brought back get capital extensions too
};

void PlanDeleter::operator()(RefinePlan* plan) const {
    if (!plan) return;
    std::error_code ignored;
    if (!plan->folder.empty()) fs::remove_all(plan->folder, ignored);
    delete plan;
}

namespace {

OpenEngineFigures openEngineFigures = nullptr;

// smtbx.refine's own count when neither the user nor the file gives one.
constexpr int kOpenEngineCycles = 8;

std::string sibling(const std::string& path, const std::string& extension) {
    const fs::path p(path);
    return (p.parent_path() / (p.stem().string() + extension)).string();
}

// The first whole number of an L.S./CGLS text ("4", "10 -1"); 0 when none.
int cycleCount(const std::string& text) {
    for (std::string_view word : wordsOf(text)) {
        const std::string w(word);
        char* end = nullptr;
        const long n = std::strtol(w.c_str(), &end, 10);
        if (end != w.c_str() && *end == '\0' && n > 0) return static_cast<int>(n);
        break;
    }
    return 0;
}

bool readText(const std::string& path, std::string& text) {
    std::string reason;
    return fs::exists(path) && readWholeFile(path, text, reason);
}

std::string engineError(const ChildProcess& child, const std::string& engine) {
    std::string line = firstErrorLine(child.err);
    // else what it said on stderr first ("InvalidConstraint: ..." from smtbx.refine)
    for (size_t start = 0; line.empty() && start < child.err.size();) {
        size_t end = child.err.find('\n', start);
        if (end == std::string::npos) end = child.err.size();
        line = trimLeading(std::string_view(child.err).substr(start, end - start));
        while (!line.empty() && (line.back() == '\r' || isBlank(line.back()))) line.pop_back();
        start = end + 1;
    }
    if (line.empty()) line = firstErrorLine(child.out);
    if (line.empty()) line = endDescription(child);
    return engine + " failed: " + line;
}

// Reads an instruction text as the program reads a file, with the open structure's tables.
void readModel(Structure& into, const Structure& open, std::string text) {
    into.elements = open.elements;
    into.cell = open.cell;
    readStructureBytes(into, std::move(text), nullptr);
    into.structureLoaded = true;
}

std::string fixed(const std::optional<double>& value, int decimals) {
    return value ? formatFixed(*value, decimals) : "-";
}

}  // namespace

void setOpenEngineFigures(OpenEngineFigures figures) {
    openEngineFigures = figures;
}

std::string shelxlProgram(const std::string& configured) {
    if (!configured.empty()) return findProgram(configured);
    return findProgram("shelxl");
}

RefineEngine engineOf(const RefineState& setup) {
    if (setup.engineChoice == 1) return RefineEngine::Shelxl;
    if (setup.engineChoice == 2) return RefineEngine::OpenEngine;
    return shelxlProgram(setup.shelxlPath).empty() ? RefineEngine::OpenEngine
                                                   : RefineEngine::Shelxl;
}

std::string engineName(RefineEngine engine) {
    return engine == RefineEngine::Shelxl ? "SHELXL" : "smtbx.refine";
}

RefinePlanHandle startRefinement(Structure& ps, const RefineState& setup, ChildProcess& child,
                                 std::string& message, std::vector<std::string>& warnings) {
    if (!ps.structureLoaded || ps.structureFileName.empty()) {
        message = "No structure loaded";
        return nullptr;
    }
    const RefineEngine engine = engineOf(setup);
    const std::string name = engineName(engine);
    const std::string program = engine == RefineEngine::Shelxl ? shelxlProgram(setup.shelxlPath)
                                                               : findProgram("smtbx.refine");
    if (program.empty()) {
        message = engine == RefineEngine::Shelxl && !setup.shelxlPath.empty()
                      ? "SHELXL not found: " + setup.shelxlPath
                      : name + " not found";
        return nullptr;
    }
    RefinePlanHandle plan(new RefinePlan);
    plan->engine = engine;
    plan->insPath = insPathFor(ps.structureFileName);
    plan->stem = structureName(plan->insPath);
    plan->capitals = fs::path(plan->insPath).extension() == ".INS";
    for (const char* extension : {".hkl", ".HKL"}) {
        const std::string hkl = sibling(plan->insPath, extension);
        if (fs::exists(hkl)) {
            plan->hklPath = fs::absolute(hkl).string();
            break;
        }
    }
    if (plan->hklPath.empty()) {
        message = "No reflections: " + sibling(plan->insPath, plan->capitals ? ".HKL" : ".hkl");
        return nullptr;
    }
    // as "Write .INS file" writes it, once there is something to refine it against
    if (writeInsFile(ps, message, warnings).empty()) return nullptr;
    markSaved(ps);
    std::string folder = (fs::temp_directory_path() / "resview-refine-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        message = "Cannot make a folder for the run: " + folder;
        return nullptr;
    }
    plan->folder = folder;
    const std::string ins = plan->stem + ".ins", hkl = plan->stem + ".hkl";
    std::error_code error;
    fs::copy_file(plan->insPath, fs::path(folder) / ins, error);
    if (!error) fs::create_symlink(plan->hklPath, fs::path(folder) / hkl, error);
    if (error) {
        message = error.message() + ": " + folder;
        return nullptr;
    }
    std::vector<std::string> argv{program};
    if (engine == RefineEngine::Shelxl) {
        argv.push_back(plan->stem);
    } else {
        // its damped steps need more of them than SHELXL's full-matrix cycles: the file's
        // L.S. count, but never fewer than the engine's own 8 (Co110 shaken by 0.05 A is
        // still 0.04 A off after 4, within 0.01 A after 8)
        int cycles = setup.cycles;
        if (cycles <= 0) {
            cycles = cycleCount(ps.texts.lsText);
            if (cycles <= 0) cycles = cycleCount(ps.texts.cglsText);
            cycles = std::max(cycles, kOpenEngineCycles);
        }
        argv.insert(argv.end(), {"--overwrite", "--max-cycles=" + std::to_string(cycles), ins, hkl,
                                 plan->stem + ".cif"});
    }
    std::string reason;
    if (!startChild(child, argv, folder, reason)) {
        message = name + " did not start: " + reason;
        return nullptr;
    }
    message = name + " running";
    return plan;
}

RefineResult finishRefinement(RefinePlan& plan, const ChildProcess& child, const Structure& open) {
    RefineResult result;
    result.engine = engineName(plan.engine);
    const fs::path folder(plan.folder);
    if (child.killed) {
        result.message = "Refinement stopped";
        return result;
    }
    if (child.exitCode != 0) {
        result.message = engineError(child, result.engine);
        return result;
    }
    std::vector<std::pair<std::string, std::string>> bringBack;  // extension, text
    std::string resText;
    if (plan.engine == RefineEngine::Shelxl) {
        std::string listing;
        readText((folder / (plan.stem + ".lst")).string(), listing);
        std::string error = firstErrorLine(listing);
        if (error.empty() && !readText((folder / (plan.stem + ".res")).string(), resText))
            error = firstErrorLine(child.out).empty() ? "no " + plan.stem + ".res written"
                                                      : firstErrorLine(child.out);
        if (!error.empty()) {
            result.message = "SHELXL failed: " + error;
            return result;
        }
        result.summary = summaryFromListing(listing);
        addResultRemarks(result.summary, resText);
        for (const auto& entry : fs::directory_iterator(folder)) {
            const fs::path path = entry.path();
            if (path.stem() != plan.stem || !entry.is_regular_file()) continue;
            if (path.extension() == ".ins" || path.extension() == ".hkl") continue;
            std::string text;
            if (readText(path.string(), text)) bringBack.push_back({path.extension(), text});
        }
        readModel(result.refined, open, resText);
    } else {
        std::string cifText, insText_;
        std::vector<RefinedSite> sites;
        std::string error;
        if (!readText((folder / (plan.stem + ".cif")).string(), cifText)) {
            result.message = engineError(child, result.engine);
            return result;
        }
        if (!readRefinedSites(cifText, sites, error) ||
            !readText((folder / (plan.stem + ".ins")).string(), insText_)) {
            result.message = error.empty() ? "Cannot read the run's " + plan.stem + ".ins" : error;
            return result;
        }
        readModel(result.refined, open, insText_);
        mergeRefinedSites(result.refined, sites, result.notes);
        std::string ignored;
        for (const std::string& word : instructionsOpenEngineIgnores(result.refined))
            ignored += " " + word;
        if (!ignored.empty()) result.notes.insert(result.notes.begin(), "ignores" + ignored);
        std::vector<std::string> warnings;
        resText = insText(result.refined, warnings);
        bringBack.push_back({".res", resText});
        // the file as it will stand beside NAME.ins, so that its lines are the model's
        Structure reread;
        readModel(reread, open, resText);
        result.refined = std::move(reread);
        if (openEngineFigures) {
            std::vector<Atom> peaks;
            if (openEngineFigures(result.refined, plan.hklPath, result.summary, peaks))
                for (Atom& peak : peaks) appendAtom(result.refined) = std::move(peak);
        }
    }
    const std::string directory = fs::path(plan.insPath).parent_path().string();
    for (const auto& [extension, text] : bringBack) {
        std::string ext = extension;
        if (plan.capitals) ext = upperCased(ext);
        std::string message;
        if (!writeFileSafely(inDirectory(directory, plan.stem + ext), text, message)) {
            result.message = message;
            return result;
        }
    }
    result.ok = true;
    return result;
}

void takeRefinedModel(Structure& open, RefineResult& result, RefineState& record) {
    releaseBonds(open);
    const AdoptedChange change = adoptRefinedModel(open, result.refined);
    record.ran = true;
    record.succeeded = true;
    record.engine = result.engine;
    record.summary = result.summary;
    record.notes = result.notes;
    record.movedMostLabel = change.movedMostLabel;
    record.movedMostDistance = change.movedMostDistance;
    record.peaks = change.peaks;
    record.message = "Refined by " + result.engine;
}

void recordFailure(RefineState& record, const std::string& engine, const std::string& message) {
    record.ran = true;
    record.succeeded = false;
    record.engine = engine;
    record.message = message;
    record.summary = {};
    record.notes.clear();
    record.movedMostLabel.clear();
    record.movedMostDistance = 0;
    record.peaks = 0;
}

std::vector<std::string> summaryLines(const RefineState& record) {
    const RefinementSummary& s = record.summary;
    std::vector<std::string> lines{
        "R1 " + fixed(s.r1Obs, 4) + " all " + fixed(s.r1All, 4),
        "wR2 " + fixed(s.wR2, 4) + " S " + fixed(s.goof, 3),
        "shift/su " + fixed(s.maxShiftSu, 3),
        "peak " + fixed(s.peak, 2) + " hole " + fixed(s.hole, 2),
        record.movedMostLabel.empty() ? std::string("no atom moved")
                                      : record.movedMostLabel + " moved " +
                                            formatFixed(record.movedMostDistance, 3) + kAngstrom,
        std::to_string(record.peaks) + " Q peaks " +
            (record.engine == "SHELXL" ? "SHELXL" : "smtbx"),
    };
    // what the engine did not take, on the two lines left
    std::string notes;
    for (const std::string& note : record.notes) notes += (notes.empty() ? "" : "; ") + note;
    for (const std::string& line : messageLines(notes, "", kStatusCapacity, 2))
        lines.push_back(line);
    return lines;
}
