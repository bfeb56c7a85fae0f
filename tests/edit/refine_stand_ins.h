// Stand-ins for the refinement engines, written by the tests into a folder of their own:
// small shell scripts that behave as SHELXL does towards its caller (they take NAME, read
// NAME.ins and NAME.hkl in the folder they run in and leave NAME.res and NAME.lst there), or
// fail as an engine can.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace refine_test {

namespace fs = std::filesystem;

// A folder of the test's own, removed with it.
struct Folder {
    fs::path dir;
    explicit Folder(const std::string& name) {
        dir = fs::temp_directory_path() /
              ("resview_refine_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() { fs::remove_all(dir); }
    fs::path write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
};

// An executable script `name` in the folder running `body` (sh).
inline std::string standIn(const Folder& folder, const std::string& name, const std::string& body) {
    const fs::path path = folder.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
}

// SHELXL as far as its caller sees it: checks its input is there, prints a cycle line and
// leaves the prepared result and listing as NAME.res and NAME.lst.
inline std::string shelxlStandIn(const Folder& folder, const fs::path& res, const fs::path& lst) {
    return standIn(folder, "shelxl",
                   "[ -f \"$1.ins\" ] && [ -f \"$1.hkl\" ] || exit 9\n"
                   "echo ' wR2 =  0.1111 before cycle   1 for    900 data and    50 /    50 "
                   "parameters'\n"
                   "cp '" +
                       res.string() + "' \"$1.res\"\ncp '" + lst.string() + "' \"$1.lst\"");
}

// smtbx.refine as far as its caller sees it: its arguments noted in ARGS beside it, and a CIF
// of tiny's three sites, C1 moved 0.05 A along a, written to its last argument.
inline std::string openEngineStandIn(const Folder& folder) {
    return standIn(folder, "smtbx.refine",
                   "echo \"$@\" > '" + (folder.dir / "ARGS").string() +
                       "'\nfor out; do :; done\ncat > \"$out\" <<'CIF'\n"
                       "data_global\nloop_\n _atom_site_label\n _atom_site_fract_x\n"
                       " _atom_site_fract_y\n _atom_site_fract_z\n _atom_site_U_iso_or_equiv\n"
                       " C1 0.11 0.2 0.3 0.03\n O1 0.3 0.2 0.5 0.031\n H1 0.05 0.25 0.4 0.04\n"
                       "loop_\n _atom_site_aniso_label\n _atom_site_aniso_U_11\n"
                       " _atom_site_aniso_U_22\n _atom_site_aniso_U_33\n _atom_site_aniso_U_12\n"
                       " _atom_site_aniso_U_13\n _atom_site_aniso_U_23\n"
                       " C1 0.021 0.031 0.041 0.0031 0.0021 0.0011\nCIF");
}

// The final lines of a SHELXL listing with the given figures, in its layout.
inline std::string listingText(double r1Obs, int obs, double r1All, int all, double wR2,
                               double goof, double shift, double peak, double hole) {
    char text[2048];
    std::snprintf(text, sizeof text,
                  " Least-squares cycle   1      Maximum vector length =  511\n"
                  " wR2 = %7.4f before cycle   1 for %6d data and    50 /    50 parameters\n"
                  " Mean shift/esd =   0.001    Maximum = %7.3f for   x  C1\n"
                  " R1 = %7.4f for %6d Fo > 4sig(Fo)  and %7.4f for all %6d data\n"
                  " wR2 = %7.4f,  GooF = S = %7.3f,  Restrained GooF = %7.3f  for all data\n"
                  " Highest peak  %6.2f  at  0.1  0.2  0.3  [  0.9 A from C1 ]\n"
                  " Deepest hole  %6.2f  at  0.4  0.5  0.6  [  0.8 A from C1 ]\n",
                  wR2, all, shift, r1Obs, obs, r1All, all, wR2, goof, goof, peak, hole);
    return text;
}

// tests/data/refine/tiny.ins as SHELXL would leave it: C1 moved 0.05 A along a, the REM
// figures and two peaks.
inline std::string tinyResult() {
    std::ifstream in(fs::path(RESVIEW_TEST_DATA) / "refine" / "tiny.ins", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.replace(text.find("C1    1    0.10000"), 18, "C1    1    0.11000");
    text.replace(text.find("END"), 3,
                 "END\nREM R1 =  0.0457 for     801 Fo > 4sig(Fo)  and  0.0513 for all     901 "
                 "data\n"
                 "REM Highest difference peak  0.451,  deepest hole -0.334,  1-sigma level  0.050\n"
                 "Q1    1   0.4608  0.7632  0.1128  11.00000  0.05    0.45\n"
                 "Q2    1   0.4986  0.2875  0.3239  11.00000  0.05    0.30\n");
    return text;
}

}  // namespace refine_test
