// One refinement cycle apart from the screen: NAME.ins written as "Write .INS file" writes it,
// the engine started on a copy of it beside a link to NAME.hkl in a folder of its own, and its
// result read, checked and brought back: NAME.res (and SHELXL's other files) beside NAME.ins,
// the refined model for the open structure to take over. The window and the batch run the
// engine between prepare and finish in their own loops.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "edit/program_state.h"
#include "files/refinement_listing.h"
#include "model/structure.h"
#include "platform/child_process.h"

enum class RefineEngine : uint8_t { Shelxl, OpenEngine };

// The figures SHELXL prints and the open engine does not: R1, wR2, GooF and the difference
// map's peaks of a refined model against NAME.hkl. The map code plugs in here
// (setOpenEngineFigures); without it the open engine's summary has no R1 and no peaks.
using OpenEngineFigures = bool (*)(const Structure& refined, const std::string& hklPath,
                                   RefinementSummary& summary, std::vector<Atom>& peaks);
void setOpenEngineFigures(OpenEngineFigures figures);

// SHELXL's program: `configured` (--shelxl, $RESVIEW_SHELXL) when set, else shelxl on PATH;
// "" when there is none.
std::string shelxlProgram(const std::string& configured);
// The engine a run uses: the choice (1 SHELXL, 2 the open engine), or SHELXL when it is found.
RefineEngine engineOf(const RefineState& setup);
// "SHELXL" or "smtbx.refine".
std::string engineName(RefineEngine engine);

struct RefinePlan;
struct PlanDeleter {
    void operator()(RefinePlan* plan) const;
};
// Everything a started run needs to be finished; its folder goes with it.
using RefinePlanHandle = std::unique_ptr<RefinePlan, PlanDeleter>;

// Writes NAME.ins, finds NAME.hkl and the engine, and starts it. Null with the reason in
// `message` when any of it fails; `warnings` are the writer's.
RefinePlanHandle startRefinement(Structure& ps, const RefineState& setup, ChildProcess& child,
                                 std::string& message, std::vector<std::string>& warnings);

// The ended run's result, read and checked; the files brought back beside NAME.ins.
struct RefineResult {
    bool ok = false;
    std::string message;  // why not, with the engine's first error line
    std::string engine;
    RefinementSummary summary;
    std::vector<std::string> notes;
    Structure refined;  // the model the engine left, read from its NAME.res
};
RefineResult finishRefinement(RefinePlan& plan, const ChildProcess& child, const Structure& open);

// The open structure takes the result over (see adoptRefinedModel) and `record` the summary.
void takeRefinedModel(Structure& open, RefineResult& result, RefineState& record);
// A run that ended without a result: the record says why.
void recordFailure(RefineState& record, const std::string& engine, const std::string& message);

// The summary in at most eight lines of the status panel's width: the figures, what moved
// most, the peaks and the engine, and on the last two what the engine did not take.
std::vector<std::string> summaryLines(const RefineState& record);
