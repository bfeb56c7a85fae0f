// The batch `--refine`; see refine_batch.h.
#include "shell/refine_batch.h"

#include <cstdlib>

#include "edit/refinement_run.h"
#include "files/element_file.h"
#include "files/structure_load.h"
#include "model/connectivity.h"

using nlohmann::json;

namespace {

// An empty optional becomes null and not a left-out key, so a reader can tell "not found" (null)
// from a real zero (0 or 0.0).
json optional(const std::optional<double>& value) {
    return value ? json(*value) : json(nullptr);
}
json optional(const std::optional<int>& value) {
    return value ? json(*value) : json(nullptr);
}

}  // namespace

// An option on the command line wins over the environment. getenv gives null for an unset
// variable, and a std::string cannot be built from null, hence the test; with neither source the
// result is an empty string.
std::string configuredShelxl(const std::string& option) {
    if (!option.empty()) return option;
    const char* variable = std::getenv("RESVIEW_SHELXL");
    return variable ? variable : "";
}

// Key names and null handling are shared by the batch and the state dump. An empty movedMostLabel
// stands for "no atom to report" and turns the whole movedMost object into null, so its distance
// is not printed without a label.
json refinementJson(const RefineState& record) {
    const RefinementSummary& s = record.summary;
    return {{"ran", record.ran},
            {"succeeded", record.succeeded},
            {"engine", record.engine},
            {"message", record.message},
            {"r1Obs", optional(s.r1Obs)},
            {"r1All", optional(s.r1All)},
            {"obsCount", optional(s.obsCount)},
            {"allCount", optional(s.allCount)},
            {"wR2", optional(s.wR2)},
            {"goof", optional(s.goof)},
            {"maxShiftSu", optional(s.maxShiftSu)},
            {"maxShiftParameter", s.maxShiftParameter},
            {"meanShiftSu", optional(s.meanShiftSu)},
            {"peak", optional(s.peak)},
            {"hole", optional(s.hole)},
            {"cycles", optional(s.cycles)},
            {"movedMost",
             record.movedMostLabel.empty()
                 ? json(nullptr)
                 : json{{"label", record.movedMostLabel}, {"distance", record.movedMostDistance}}},
            {"peaks", record.peaks},
            {"notes", record.notes}};
}

int runRefineBatch(const RefineBatchOptions& options, std::ostream& out, std::ostream& err) {
    Structure ps;
    RefineState record;
    record.shelxlPath = configuredShelxl(options.shelxlPath);
    record.cycles = options.cycles;
    if (options.engine == "shelxl") {
        record.engineChoice = 1;
    } else if (options.engine == "smtbx") {
        record.engineChoice = 2;
    } else if (!options.engine.empty()) {
        err << "resview: unknown engine " << options.engine << " (shelxl or smtbx)\n";
        // This return comes before anything is written to `out`, so a bad engine name gives a
        // message on `err` and no JSON.
        return 64;
    }
    std::string error;
    // The || skips the read when no file is named. A failed read is not fatal here: its text in
    // `error` is not reported and the built-in table takes over.
    if (options.defaultElementFile.empty() ||
        !readElementFile(ps.elements, options.defaultElementFile, error))
        buildElementTable(ps.elements);
    ps.structureFileName = options.file;
    const ReadOutcome outcome = loadStructureFile(ps, options.file, "");
    // Worked out before the outcome is tested, so a record of a file that did not load still names
    // the engine.
    const std::string engine = engineName(engineOf(record));
    if (!outcome.loaded) {
        recordFailure(record, engine, outcome.message);
    } else {
        ps.structureLoaded = true;
        ChildProcess child;
        std::string message;
        std::vector<std::string> warnings;
        // A null plan means the run did not start, and `message` then holds the reason. With a
        // plan, the child has to be waited for before finishRefinement collects its result.
        RefinePlanHandle plan = startRefinement(ps, record, child, message, warnings);
        if (!plan) {
            recordFailure(record, engine, message);
        } else {
            waitChild(child);
            RefineResult result = finishRefinement(*plan, child, ps);
            if (result.ok) {
                takeRefinedModel(ps, result, record);
                // The warnings from the start are appended behind the notes already in the record,
                // and just on success; the failure branches pass on a message alone.
                record.notes.insert(record.notes.end(), warnings.begin(), warnings.end());
            } else {
                recordFailure(record, engine, result.message);
            }
        }
    }
    out << refinementJson(record).dump(2) << "\n";
    return record.succeeded ? 0 : 1;
}
