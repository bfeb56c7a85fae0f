// The reflections a structure was refined against, as read from an .hkl or .fcf file
// (files/reflection_file.h); the structure factors and maps are made of them in geometry/.
#pragma once

#include <array>
#include <string>
#include <vector>

struct Reflection {
    int h = 0, k = 0, l = 0;
    double f2 = 0, sigma = 0;  // Fo² and σ(Fo²); an HKLF 3 file's F and σ(F) become these
    int batch = 0;
    double fc = 0, phase = 0;  // an .fcf's |Fc| (LIST 6; √Fc² for LIST 4) and φ in degrees
};

struct ReflectionSet {
    std::vector<Reflection> reflections;
    std::string path;
    int hklf = 4;            // 4 or 3 for an .hkl; 0 for an .fcf
    int listCode = 0;        // an .fcf's LIST code (4 or 6)
    bool hasPhases = false;  // the .fcf gives φ
    // the .fcf's own cell (a, b, c, α, β, γ), when it names one
    bool hasCell = false;
    std::array<double, 6> cell{};
};
