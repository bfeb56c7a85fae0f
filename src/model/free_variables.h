// SHELXL's free variables and the site occupancy factor convention (10m + p), shared by
// everything that needs the occupancy an atom really has: structure factors, checks,
// disorder editing.
#pragma once

#include <string_view>
#include <vector>

#include "model/undoable_fields.h"

// The numbers of an FVAR text ("0.5 0.3 ..."): the overall scale first, then free variables
// 2, 3, ...; a word that is not a number ends the list.
std::vector<double> parseFreeVariables(std::string_view fvarText);

// Every FVAR number of the structure: its earlier lines' and the last line's.
std::vector<double> freeVariablesOf(const ParameterTexts& texts);

// The occupancy a coded sof stands for: |sof| = 10m + p with m = 0 refined as given, m = 1
// fixed at p, m > 1 p * fv(m) (sof > 0) or p * (1 - fv(m)) (sof < 0). An fv that the FVAR
// line does not give counts as 1 (SHELXL stops on it; the picture need not). SHELXL manual,
// "Free variables" under FVAR.
double occupancyOf(double sof, const std::vector<double>& freeVariables);

// The free variable a sof is tied to (m > 1), with the sign of the tie; 0 when none.
int freeVariableOf(double sof);
