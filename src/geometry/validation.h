// The structure checked as a journal's checkCIF checks it after the last refinement: alerts
// graded A (most serious), B, C and G (for information), each with a code of our own, a
// one-line message, the atoms it concerns and its values. Nothing here changes the model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/rigid_bond.h"
#include "geometry/voids.h"
#include "model/structure.h"

enum class AlertLevel : uint8_t { A, B, C, G };
char alertLevelLetter(AlertLevel level);

struct Alert {
    AlertLevel level = AlertLevel::G;
    std::string code;     // "RBT", "NPD", ...
    std::string message;  // one line
    std::vector<const Atom*> atoms;
    std::vector<double> values;  // what the message names, in its order
};

// What a refinement's difference map gives the checks: its extremes and its peaks (fractional
// position, height in e/Å³). Filled by whoever computes the map; the checks only read it.
struct DensityPeak {
    std::array<double, 3> position{};
    double height = 0;
};
struct ResidualDensity {
    double highestPeak = 0;  // e/Å³
    double deepestHole = 0;  // e/Å³, negative
    std::vector<DensityPeak> peaks;
};

// The limits of the checks, each where the field puts it (README, "Check").
namespace check_limits {
// Hirshfeld (1976): ΔMSDA of a rigid bond between atoms at least as heavy as carbon is
// within 0.001 Å²; PLATON's rigid-bond alerts (PLAT230) fire at 5 and more s.u. of it.
constexpr double kRigidBondC = 0.005, kRigidBondB = 0.010;  // Å²
// ratio of the largest to the smallest principal mean-square displacement (PLAT213)
constexpr double kAdpRatioC = 4.0, kAdpRatioB = 6.0;
// an atom's Ueq against the mean Ueq of its bonded non-H neighbours (PLAT241, PLAT242)
constexpr double kUeqHigh = 2.0, kUeqLow = 0.5;
// a contact this far below the van der Waals sum (PLAT410-PLAT430)
constexpr double kContactMarginC = 0.2, kContactMarginB = 0.5;  // Å
// sum of the PARTs' occupancies on one free variable
constexpr double kOccupancySlack = 0.01;
// difference density against the heaviest atom's Z (checkCIF DIFMX01/02, DIFMN01/02)
constexpr double kDensityA = 0.100, kDensityB = 0.075;  // times Z max, e/Å³
// a peak close to an atom (PLAT971, PLAT972)
constexpr double kPeakNearAtom = 1.2, kPeakNearHeight = 1.0;  // Å, e/Å³
// voids that could hold solvent (PLAT601)
constexpr double kVoidC = 25.0, kVoidB = 100.0;  // Å³
}  // namespace check_limits

struct CheckOptions {
    bool voids = true;  // the void search is the costly part
    std::optional<ResidualDensity> density;
};

struct CheckResult {
    std::vector<Alert> alerts;  // A first, then B, C, G; within a level in the order found
    std::vector<RigidBondPair> rigidBonds;
    std::optional<VoidSummary> voids;
};

// The checks one by one, for the tests; checkStructure runs all of them.
std::vector<Alert> rigidBondAlerts(const std::vector<RigidBondPair>& pairs);
std::vector<Alert> adpAlerts(const Structure& ps);
// Atom-image pairs the symmetry search for the neighbours of atoms short of bonds may try, so
// that a file of very many lone atoms is still checked at once; the atoms past it are judged
// on the list's bonds alone (and counted in a G alert).
constexpr double kSymmetrySearchPairs = 2e7;
std::vector<Alert> neighbourAlerts(const Structure& ps, double searchPairs = kSymmetrySearchPairs);
std::vector<Alert> contactAlerts(const Structure& ps);
std::vector<Alert> disorderAlerts(const Structure& ps);
std::vector<Alert> densityAlerts(const Structure& ps, const ResidualDensity& density);
std::vector<Alert> voidAlerts(const VoidSummary& voids);

CheckResult checkStructure(const Structure& ps, const CheckOptions& options = {});

// An alert with its atoms by name (htabName), kept for the listing and the report after the
// atoms themselves may have gone.
struct AlertRecord {
    char level = 'G';
    std::string code, message;
    std::vector<std::string> atoms;
    std::vector<double> values;
    bool operator==(const AlertRecord&) const = default;
};
std::vector<AlertRecord> alertRecords(const std::vector<Alert>& alerts);
