// Hydrogen-fixing requests: the group types the refinement program can add to an atom, which
// atoms may carry a request, and the command that attaches requests to picked atoms.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "edit/program_state.h"
#include "ui/ui.h"

struct HydrogenGroup {
    std::string_view caption;  // as on its button, before padding
    int16_t code;              // the refinement program's HFIX code
};

// In button order, buttons 11 to 17; "\xf0" is the triple bar of the PC character set.
// clang-format off
inline constexpr std::array<HydrogenGroup, 7> kHydrogenGroups{{
    {"Ar-H", 43},
    {"-CH3", 133},
    {">CH2", 23},
    {"->CH", 13},
    {"=CH2", 93},
    {"\xf0" "CH", 163},
    {"-OH", 147},
}};
// clang-format on
constexpr int kFirstHydrogenButton = 11;

// "Current type: " and the caption.
std::string hydrogenGroupStatus(const HydrogenGroup& group);
// Peaks, hydrogen atoms, grown atoms and atoms that already have riding hydrogens refuse.
bool takesHydrogenRequest(const Atom& atom);
// The code on an atom without a request; no request on an atom that has one, whatever type.
void toggleHydrogenRequest(Atom& atom, int16_t code);

// Asks for a group type, then attaches or withdraws requests on picked atoms until Esc. The
// caller draws its menu again afterwards.
void addHydrogensCommand(ProgramState& ps, Ui& ui);
