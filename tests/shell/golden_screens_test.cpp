// Golden screens: one scripted run per menu and dialog, the screen hashed at several points and
// compared with the hashes kept here. A change that is meant to change a picture updates that
// row's hash; any other mismatch is a fault. On a mismatch the test prints the new hash and
// keeps the picture in golden_failures/ under the test's working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/png_read.h"

namespace fs = std::filesystem;

namespace {

// The free-memory figure and its bar follow the heap the program holds, which every change
// to the code moves: the bottom of the panel is left out of the hash.
void maskMemoryLines(PngPixels& p) {
    // Fractions of the picture's size, so that one rule serves the other adapters' screens too.
    // For 640 by 480 the corner is 479, 451, as both products are cut to whole pixels. A change
    // here alters the recorded hashes.
    const int left = static_cast<int>(751 / 1000.0 * (p.width - 1));
    const int top = static_cast<int>((1000 - 58) / 1000.0 * (p.height - 1));
    for (int y = top; y < p.height; ++y)
        for (int x = left; x < p.width; ++x)
            p.pixels[static_cast<size_t>(y) * p.width + x] = Rgb{0, 0, 0};
}

// FNV-1a over the size and the pixels.
uint64_t hashPixels(const PngPixels& p) {
    // The 64-bit offset basis. The byte is mixed in before the multiplication, which is what makes
    // it 1a; the other order would change the recorded hashes.
    uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&h](uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3ull;
    };
    // With the size included, pictures of 2 by 3 and 3 by 2 with the same pixels get different
    // hashes. The shifts give the low byte first on any machine: 640 goes in as 0x80, 0x02, 0, 0.
    for (int v : {p.width, p.height})
        for (int k = 0; k < 4; ++k) add(static_cast<uint8_t>(v >> (8 * k)));
    // Channel by channel rather than as raw memory, so the layout of Rgb does not matter.
    for (const Rgb& c : p.pixels) {
        add(c.r);
        add(c.g);
        add(c.b);
    }
    return h;
}

// Sixteen digits with leading zeros, the form used in the table, so that a printed hash can be
// pasted there. With 0x and the ending null it takes 19 of the 24 characters.
std::string hex(uint64_t h) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, h);
    return text;
}

// Pointer moves and clicks in world coordinates, pixel moves for atoms on the screen.
std::string at(int x, int y, int waitMs = 30) {
    // The EGA and mono rows use the same button positions as the VGA rows, which world coordinates
    // make possible. The wait gives the program time to act before the next line of the script.
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\nclick\nwait " +
           std::to_string(waitMs) + "\n";
}
std::string px(int x, int y) {
    // Pixel positions fit one screen size; the rows that use them run without an adapter argument.
    return "movepx " + std::to_string(x) + " " + std::to_string(y) + "\nclick\nwait 30\n";
}
std::string key(const char* k) {
    return std::string("key ") + k + "\nwait 30\n";
}
// No move comes first, so the click lands where the pointer was left by the step before.
const std::string kRight = "click right\nwait 30\n";

struct GoldenCase {
    const char* name;
    const char* args;    // program arguments before the structure file
    bool structure;      // start on the benzene example
    std::string script;  // "snap" marks the points hashed, in order
    // One hash for each "snap", in the same order. A missing or surplus one fails the test.
    std::vector<uint64_t> hashes;
    // Null in the rows that leave it out. When set, it replaces the file argument in runCase,
    // whatever structure says.
    const char* fixture = nullptr;  // a structure of tests/data instead of benzene
};

// gtest names a case by this, not by its bytes
void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

// Replaces each "snap" line's word with a numbered picture.
std::string numberSnaps(const std::string& script, int& count) {
    std::istringstream in(script);
    std::string line, out;
    count = 0;
    while (std::getline(in, line)) {
        // Only a line that is exactly "snap" is changed. "snap", "key l", "snap" becomes "snap
        // 1.png", "key l", "snap 2.png" with count 2, and the test later looks for those file
        // names.
        if (line == "snap") line = "snap " + std::to_string(++count) + ".png";
        out += line + "\n";
    }
    return out;
}

std::vector<GoldenCase> goldenCases() {
    const std::string snap = "snap\n";
    // benzene's atoms on the VGA screen as the example is first drawn
    const std::string c1 = px(280, 263), c2 = px(256, 237), c3 = px(225, 249);
    const std::string h1 = px(304, 254), h3 = px(205, 228);
    const std::string edit = at(879, 885), del = at(879, 855), showHide = at(879, 825);
    const std::string grow = at(879, 795), io = at(879, 765), file = at(879, 935);
    return {
        {"main_empty",
         "",
         false,
         "wait 50\n" + snap + file + snap + key("Esc") + snap,
         {0x55aaa07b8f58769e, 0xc3a23d851c4ffe70, 0x34682e08a3043949}},
        {"main_benzene",
         "",
         true,
         "wait 50\n" + snap + key("l") + snap,
         {0xbb92c6337e47533a, 0x607535e6ddbdee54}},
        {"file_dialog",
         "",
         true,
         file + snap + at(890, 935) + snap + at(890, 965) + at(890, 810, 60) + snap,
         {0x6e4e4b411ccca864, 0x3ac9d1efe4434394, 0x14505c16c564ea7d}},
        {"edit_menu",
         "",
         true,
         edit + snap + at(879, 855) + snap + c1 + snap + "type 5\n" + key("Enter") + snap + kRight +
             snap + at(879, 825) + snap + key("Esc") + snap + at(879, 795) + at(879, 585) + snap +
             at(879, 445) + snap + at(879, 765) + "type 10\n" + key("Enter") + snap + at(879, 885) +
             snap,
         {0xf190475d3cf0bfcd, 0x996918b7817b90d8, 0x0d6ad534d57a5dca, 0xe36cfcbef924ae92,
          0x89753e727372ce18, 0x0fdcad5ace0cbe92, 0xb25c8595eb3d5ad8, 0xffc0249c7e9ca5ff,
          0xb25c8595eb3d5ad8, 0x25833ffdce915908, 0x3528df624b9e9306}},
        {"delete_menu",
         "",
         true,
         del + snap + at(879, 825) + h1 + snap + kRight + snap + at(879, 765) + snap +
             at(879, 855) + snap,
         {0x1a9a8b9f5d9fa101, 0xf7653823333bd6cc, 0x3ad9f8ad3e933eb8, 0x6b6f95078c32e8aa,
          0x6efa5d9e3fce16a4}},
        {"show_hide_menu",
         "",
         true,
         showHide + snap + at(879, 735) + at(879, 705) + snap + at(879, 675) + snap + at(879, 825) +
             snap,
         {0x5c8ac9ca5e92ae55, 0x20336ea688b921b4, 0x6145d9876008438b, 0xb48edb1ad1b29979}},
        {"grow_menu",
         "",
         true,
         grow + snap + at(879, 705) + c1 + "wait 200\n" + snap + at(879, 675) + snap +
             at(879, 795) + snap,
         {0x4872c44aebf7c5f1, 0xf9d5206860159f62, 0x8e164aaa91b3915c, 0xd48637b25832c4cc}},
        {"input_output_and_parameters",
         "",
         true,
         io + snap + at(879, 735, 60) + snap + at(45, 975, 60) + snap + at(879, 765) + snap,
         {0xe6824d356c90b7a3, 0x7072dff72dd77160, 0xc2f06ad24a8baf08, 0x4c4d17699c913bf0}},
        {"measure_chain",
         "",
         true,
         at(879, 615) + c1 + c2 + c3 + snap + h3 + snap + c1 + c2 + kRight + snap + c1 + kRight +
             snap + kRight + snap,
         {0xf0c67118dd1e0676, 0x8219b2c10eef54aa, 0x03ab7b0ccf72fe3a, 0x65a4264b3241636a,
          0x5ceda0522464f58c}},
        {"centroids",
         "",
         true,
         at(879, 675) + c1 + c2 + c3 + snap + kRight + snap + kRight + snap,
         {0xfb5e9f89b7f53d0a, 0xb9fd1f735f748bf7, 0xc20dbbdd7c1e3f77}},
        {"stereo_labels_cell",
         "",
         true,
         "wait 20\n" + key("l") + key("c") + at(879, 645) + snap + at(879, 645) + snap,
         {0x9bc10d5dd7a15806, 0xf87a49b73e53925c}},
        {"ega",
         "--adapter ega",
         true,
         "wait 50\n" + snap + edit + snap + at(879, 885) + snap,
         {0x7529dfd8f43ab4c2, 0xd193eef07e3306fd, 0x6a9836916c479dc2}},
        {"mono",
         "--adapter mono",
         true,
         "wait 50\n" + snap + showHide + snap + at(879, 825) + file + snap + key("Esc") + snap,
         {0x12da8d8d640961ff, 0x2529cf16d8a158b6, 0xfb34a7ba115ad55f, 0x812e8bbf09dc3ce8}},
        // the acid dimer: the menu, the listing over the dashed line, stereo, Write HTAB and
        // the count on the parameter screen
        {"interactions_menu",
         "",
         false,
         "wait 50\n" + at(879, 585) + snap + at(879, 825, 100) + snap + key("Esc") + snap +
             key("s") + snap + key("s") + at(879, 705) + snap + at(879, 855) + io +
             at(879, 735, 60) + snap + at(45, 975, 60) + io,
         {0x298ae837936e4b42, 0x7597ee7acf8e7efc, 0x5092d9b11bf18331, 0x3240333666d94369,
          0xbe2f5d3d39ee362f, 0x7213c4353f70bfd8},
         "geometry/interactions/acid_dimer_p-1.res"},
        // Check on an ethane with faults: the first page with its atoms marked, the pointer
        // over one alert, the second page, the counts
        {"check_listing",
         "",
         false,
         "wait 50\n" + at(879, 465, 300) + snap + "move 870 180\nwait 40\n" + snap +
             key("Space") + snap + key("Space") + snap,
         {0x873c151f423d7cd5, 0x2f5656b14e8b958a, 0xe7fc26981b745968, 0xc5e34e2019fa7955},
         "geometry/check/ethane_faults_p1.res"},
        // the restraints fixture: the menu, the first page of its restraints, all of them shown in
        // the picture, the main menu
        {"restraints_menu",
         "",
         false,
         "wait 50\n" + at(879, 525) + snap + at(879, 855) + key("Esc") + snap + key("Esc") +
             at(879, 465) + key("Esc") + snap + at(879, 885) + snap,
         {0x5db8aa57d6888385, 0x254d9a6c8588cb05, 0xa7308c9bf6c983c6, 0xcd33668ae3e5ddbc},
         "restraints/rst_p-1.res"},
    };
}

struct GoldenRun {
    fs::path dir;
    int status = -1;
    std::string err;
};

GoldenRun runCase(const GoldenCase& c, const std::string& script) {
    GoldenRun r;
    // The case name and the process id keep the rows, and test programs running side by side, out
    // of each other's folders.
    r.dir = fs::temp_directory_path() /
            ("resview_golden_" + std::string(c.name) + "_" + std::to_string(::getpid()));
    fs::remove_all(r.dir);
    fs::create_directories(r.dir / "sub");
    // The copies get fixed names, and the program is started inside the folder, so neither the
    // temporary path nor the process id appears among its arguments.
    if (c.structure) {
        fs::copy_file(fs::path(RESVIEW_EXAMPLES) / "benzene_p-1.res", r.dir / "benzene.res");
        fs::copy_file(fs::path(RESVIEW_EXAMPLES) / "benzene_p-1.res", r.dir / "sub" / "other.res");
    }
    // The row's script is wrapped: the limit comes first, and the closing click and the answer to
    // a possible question come after the last picture, so they do not show in the hashes. The
    // temporary stream is closed before the program starts.
    std::ofstream(r.dir / "script.txt") << "quit-after 600000\n"
                                        << script
                                        << "move 879 985\nclick\nwait 30\n"
                                        // the answer when edits are not written
                                        << "key n\nwait 30\n";
    std::string file = c.structure ? " benzene.res" : "";
    // Comes after the benzene branch so that the fixture's name wins.
    if (c.fixture) {
        fs::copy_file(fs::path(RESVIEW_TEST_DATA) / c.fixture, r.dir / "structure.res");
        file = " structure.res";
    }
    // The pictures are written relative to the folder entered here. The binary's path is joined as
    // a string literal at compile time. Input comes from /dev/null, so the program cannot wait on
    // a terminal.
    std::string command = "cd '" + r.dir.string() +
                          "' && '" RESVIEW_BINARY "' --script script.txt " + c.args + file +
                          " 2> stderr.txt < /dev/null";
    int raw = std::system(command.c_str());
    // -1 stands for an end by signal, which the test treats like any other status that is not 0.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream errIn(r.dir / "stderr.txt");
    std::stringstream text;
    text << errIn.rdbuf();
    r.err = text.str();
    return r;
}

}  // namespace

// One test per case, named after it, so that a failure names the menu.
class GoldenScreens : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenScreens, AsRecorded) {
    const GoldenCase& c = GetParam();
    int count = 0;
    const std::string script = numberSnaps(c.script, count);
    GoldenRun r = runCase(c, script);
    if (r.status != 0) {
        ADD_FAILURE() << c.name << ": status " << r.status << "\n" << r.err;
        return;
    }
    std::string got;
    for (int n = 1; n <= count; ++n) {
        const fs::path picture = r.dir / (std::to_string(n) + ".png");
        PngPixels pixels;
        if (!readPngFile(picture.string(), pixels)) {
            ADD_FAILURE() << "no picture " << picture;
            continue;
        }
        maskMemoryLines(pixels);
        const uint64_t hash = hashPixels(pixels);
        got += (n > 1 ? ", " : "") + hex(hash);
        const bool known = static_cast<size_t>(n) <= c.hashes.size();
        if (known && c.hashes[static_cast<size_t>(n) - 1] == hash) continue;
        const fs::path keep = fs::absolute("golden_failures") /
                              (std::string(c.name) + "_" + std::to_string(n) + ".png");
        fs::create_directories(keep.parent_path());
        fs::copy_file(picture, keep, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << c.name << " picture " << n << ": hash " << hex(hash) << ", kept "
                      << (known ? hex(c.hashes[static_cast<size_t>(n) - 1]) : "none") << "; see "
                      << keep;
    }
    EXPECT_EQ(static_cast<size_t>(count), c.hashes.size()) << c.name << ": {" << got << "}";
    fs::remove_all(r.dir);
}

INSTANTIATE_TEST_SUITE_P(EveryMenuAndDialog, GoldenScreens, testing::ValuesIn(goldenCases()),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.name);
                         });
