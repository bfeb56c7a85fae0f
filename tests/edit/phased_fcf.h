// A LIST 6 .fcf made from the density fixture's .hkl: Fc 0.9 Fo and every phase 0, so that
// its own phases make another map than the model's (tests of the reflection file and phase
// choices).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

inline void writePhasedFcf(const std::string& hkl, const std::string& fcf) {
    std::ifstream in(hkl);
    std::ofstream out(fcf);
    out << "data_two_atoms\n_shelx_refln_list_code 6\n_cell_length_a 6.0\n"
           "_cell_length_b 7.0\n_cell_length_c 8.0\n_cell_angle_alpha 90\n"
           "_cell_angle_beta 100\n_cell_angle_gamma 90\nloop_\n_refln_index_h\n"
           "_refln_index_k\n_refln_index_l\n_refln_F_squared_meas\n_refln_F_squared_sigma\n"
           "_refln_F_calc\n_refln_phase_calc\n";
    int h, k, l;
    double f2, sigma;
    for (std::string line; std::getline(in, line);)
        if (std::sscanf(line.c_str(), "%d %d %d %lf %lf", &h, &k, &l, &f2, &sigma) == 5 &&
            (h || k || l))
            out << h << " " << k << " " << l << " " << f2 << " " << sigma << " "
                << 0.9 * std::sqrt(std::max(f2, 0.0)) << " 0\n";
}
