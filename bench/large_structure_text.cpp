// A made-up SHELX results file of any size for the benchmarks.
#include "large_structure_text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <random>

#include "files/ins_reader.h"
#include "model/connectivity.h"

namespace {

constexpr double kSpacing = 6.2;      // Å between ring centres; rings do not touch
constexpr double kRingRadius = 1.39;  // C-C 1.39 Å
constexpr double kCH = 1.08, kCCl = 1.74;
constexpr int kAtomsPerRing = 12;
constexpr int kChlorineEvery = 10;  // rings; one hydrogen becomes a chlorine
constexpr int kPeaksPerThousand = 20;

using Vector = std::array<double, 3>;

// A random rotation from a random unit quaternion.
std::array<Vector, 3> randomRotation(std::mt19937& random) {
    std::normal_distribution<double> normal;
    double w = normal(random), x = normal(random), y = normal(random), z = normal(random);
    double n = std::sqrt(w * w + x * x + y * y + z * z);
    w /= n, x /= n, y /= n, z /= n;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

struct Writer {
    std::string text;
    double edge;  // cubic cell edge in Å
    char line[160];

    void atom(const char* element, int sfac, int number, const Vector& r, bool anisotropic) {
        double x = r[0] / edge, y = r[1] / edge, z = r[2] / edge;
        if (anisotropic) {
            std::snprintf(line, sizeof line,
                          "%s%-3d %d %11.6f %11.6f %11.6f %11.5f %10.5f %10.5f =\n"
                          "    %10.5f %10.5f %10.5f %10.5f\n",
                          element, number % 1000, sfac, x, y, z, 11.0, 0.0336, 0.0305, 0.0285,
                          0.0016, 0.0040, -0.0024);
        } else {
            std::snprintf(line, sizeof line, "%s%-3d %d %11.6f %11.6f %11.6f %11.5f %10.5f\n",
                          element, number % 1000, sfac, x, y, z, 11.0, -1.2);
        }
        text += line;
    }
};

}  // namespace

std::string largeStructureText(int atoms) {
    const int peaks = atoms * kPeaksPerThousand / 1000;
    const int rings = (atoms - peaks + kAtomsPerRing - 1) / kAtomsPerRing;
    int side = 1;
    while (side * side * side < rings) ++side;
    Writer out;
    out.edge = side * kSpacing;
    out.text.reserve(static_cast<size_t>(atoms) * 110 + 1000);
    char line[512];
    std::snprintf(line, sizeof line,
                  "TITL bench%d in P1\nCELL 0.71073 %.4f %.4f %.4f 90 90 90\n"
                  "ZERR 1 0.001 0.001 0.001 0 0 0\nLATT -1\nSFAC C H CL\nUNIT %d %d %d\n"
                  "L.S. 10\nPLAN 20\nFMAP 2\nWGHT 0.1\nFVAR 0.5\n",
                  atoms, out.edge, out.edge, out.edge, rings * 6, rings * 6, rings / 10);
    out.text += line;

    std::mt19937 random(20240601);
    int carbon = 0, hydrogen = 0;
    for (int ring = 0; ring < rings; ++ring) {
        Vector centre{(ring % side + 0.5) * kSpacing, (ring / side % side + 0.5) * kSpacing,
                      (ring / (side * side) + 0.5) * kSpacing};
        auto turn = randomRotation(random);
        auto place = [&](double radius, int k) {
            double angle = k * M_PI / 3;
            Vector local{radius * std::cos(angle), radius * std::sin(angle), 0};
            Vector r;
            for (int i = 0; i < 3; ++i)
                r[i] = centre[i] + turn[i][0] * local[0] + turn[i][1] * local[1] +
                       turn[i][2] * local[2];
            return r;
        };
        for (int k = 0; k < 6; ++k) {
            out.atom("C", 1, ++carbon, place(kRingRadius, k), true);
            if (k == 0 && ring % kChlorineEvery == 0) {
                out.atom("CL", 3, ring / kChlorineEvery + 1, place(kRingRadius + kCCl, k), true);
                continue;
            }
            out.text += "AFIX 43\n";
            out.atom("H", 2, ++hydrogen, place(kRingRadius + kCH, k), false);
            out.text += "AFIX 0\n";
        }
    }
    std::uniform_real_distribution<double> inCell(0, out.edge);
    for (int n = 1; n <= peaks; ++n) {
        Vector r{inCell(random), inCell(random), inCell(random)};
        std::snprintf(line, sizeof line, "Q%-4d 1 %11.6f %11.6f %11.6f %11.5f %10.5f %8.2f\n", n,
                      r[0] / out.edge, r[1] / out.edge, r[2] / out.edge, 11.0, 0.05, 0.5);
        out.text += line;
    }
    out.text += "HKLF 4\nEND\n";
    return out.text;
}

std::unique_ptr<ProgramState> openedLargeStructure(int atoms) {
    auto ps = std::make_unique<ProgramState>();
    buildElementTable(ps->elements);
    readStructureText(*ps, largeStructureText(atoms), nullptr);
    rebuildConnectivity(*ps);
    centreStructure(*ps);
    ps->structureLoaded = true;
    return ps;
}
