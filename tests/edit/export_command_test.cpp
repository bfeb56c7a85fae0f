// Figures: the scene against the model, SVG read back as XML, PDF text through pdftotext, the
// PNG against the screen, "Export picture" and the batch --export.
#include "edit/export_command.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../ui/ui_test_support.h"
#include "files/structure_load.h"
#include "render/projection.h"
#include "render/structure_drawing.h"
#include "shell/main_screen.h"

namespace fs = std::filesystem;

namespace {

const std::string kBenzene = std::string(RESVIEW_EXAMPLES) + "/benzene_p-1.res";

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Loaded {
    TestUi t;
    ProgramState ps;
    Loaded(const std::string& path = kBenzene) {
        buildElementTable(ps.elements);
        EXPECT_TRUE(loadStructureFile(ps, path, "").loaded);
        ps.structureLoaded = true;
        ps.structureFileName = path;
        drawMainScreen(ps, t.ui);
        drawStructure(ps, t.ui, ps.drawColour);
    }
};

// Bonds the screen draws, counted from the model: both ends shown.
size_t drawnBonds(const ProgramState& ps) {
    size_t count = 0;
    for (const Atom& a : ps.atoms)
        for (const Atom* b : a.bondList) count += PictureRules::bondDrawn(ps, a, *b);
    return count;
}

// "lines texts firstText" of an SVG, as python's XML parser reads it; "" when none runs.
std::string svgCounts(const fs::path& svg) {
    const fs::path out = svg.string() + ".txt";
    std::string command =
        "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E\n"
        "ns=\"{http://www.w3.org/2000/svg}\"\nr=E.parse(sys.argv[1]).getroot()\n"
        "b=[e for e in r.iter(ns+\"line\") if e.get(\"class\")==\"bond\"]\n"
        "t=[e.text for e in r.iter(ns+\"text\") if e.get(\"class\")==\"label\"]\n"
        "print(len(b), len(t), \" \".join(t))' '" +
        svg.string() + "' > '" + out.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) return "failed: " + slurp(out);
    std::string text = slurp(out);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("resview_export_" + std::to_string(::getpid()));
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// PNG bytes decoded by cairo as 0xRRGGBB per pixel.
bool decodePng(const std::string& bytes, int& width, int& height, std::vector<uint32_t>& rgb) {
    struct Reader {
        const std::string* bytes;
        size_t at = 0;
    } reader{&bytes};
    auto read = [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::copy_n(r->bytes->data() + r->at, length, data);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &reader);
    bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        width = cairo_image_surface_get_width(s);
        height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        rgb.clear();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rgb.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
    }
    cairo_surface_destroy(s);
    return ok;
}

uint32_t screenRgb(const Framebuffer& fb, int x, int y) {
    Rgb c = displayColour(fb, fb.pixels[static_cast<size_t>(y * fb.width + x)]);
    return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

}  // namespace

TEST(FigureScene, BondHalvesMeetAtTheSplitPointInTheAtomsColours) {
    Loaded l;
    l.ps.showLabels = true;
    FigureScene scene = screenFigure(l.ps, l.t.ui);
    ASSERT_EQ(scene.bonds.size(), 2 * drawnBonds(l.ps));
    EXPECT_GT(scene.bonds.size(), 0u);
    const Atom& a = *std::find_if(l.ps.atoms.begin(), l.ps.atoms.end(),
                                  [](const Atom& atom) { return !atom.bondList.empty(); });
    const Atom& b = *a.bondList.front();
    const double f = PictureRules::splitFraction(a, b);
    bool found = false;
    for (size_t n = 0; n + 1 < scene.bonds.size(); n += 2) {
        const FigureLine& first = scene.bonds[n];
        const FigureLine& second = scene.bonds[n + 1];
        if (first.from.x != projectedOf(l.ps, a).viewX ||
            first.from.y != projectedOf(l.ps, a).viewY ||
            second.to.x != projectedOf(l.ps, b).viewX || second.to.y != projectedOf(l.ps, b).viewY)
            continue;
        found = true;
        EXPECT_DOUBLE_EQ(first.to.x,
                         projectedOf(l.ps, a).viewX +
                             (projectedOf(l.ps, b).viewX - projectedOf(l.ps, a).viewX) * f);
        EXPECT_DOUBLE_EQ(second.from.y, first.to.y);
        EXPECT_EQ(first.colour, projectedOf(l.ps, a).colour);
        EXPECT_EQ(second.colour, projectedOf(l.ps, b).colour);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(scene.labels.size(), l.ps.atoms.size());
    // hidden hydrogens take their bonds and labels with them
    l.ps.showH = false;
    FigureScene noH = screenFigure(l.ps, l.t.ui);
    EXPECT_EQ(noH.bonds.size(), 2 * drawnBonds(l.ps));
    EXPECT_LT(noH.bonds.size(), scene.bonds.size());
    EXPECT_LT(noH.labels.size(), scene.labels.size());
    // print colours: nothing white or pale on the white page
    for (int colour = 1; colour < 16; ++colour) {
        Rgb c = printColour(colour);
        EXPECT_LT(c.r + c.g + c.b, 3 * 200) << colour;
    }
}

TEST(FigureExport, SvgPdfAndPngOfTheScreen) {
    Loaded l;
    l.ps.showLabels = true;
    l.ps.showCell = true;
    clearStructureArea(l.t.ui);
    drawStructure(l.ps, l.t.ui, l.ps.drawColour);
    TempDir dir;
    l.ps.startDirectory = dir.path.string();
    std::ofstream(dir.path / "benzene_p-1.svg") << "the user's own";
    std::string message;
    EXPECT_TRUE(exportPicture(l.ps, l.t.ui, message));
    EXPECT_EQ(message,
              "Written: benzene_p-1.png, benzene_p-1_4x.png, benzene_p-1.svg, benzene_p-1.pdf");

    std::string labels;
    for (const Atom& atom : l.ps.atoms) labels += (labels.empty() ? "" : " ") + atom.label;
    EXPECT_EQ(svgCounts(dir.path / "benzene_p-1.svg"), std::to_string(2 * drawnBonds(l.ps)) + " " +
                                                           std::to_string(l.ps.atoms.size()) + " " +
                                                           labels);

    const std::string pdf = slurp(dir.path / "benzene_p-1.pdf");
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    if (std::system("pdftotext -v >/dev/null 2>&1") == 0) {
        const fs::path text = dir.path / "pdf.txt";
        std::system(
            ("pdftotext '" + (dir.path / "benzene_p-1.pdf").string() + "' '" + text.string() + "'")
                .c_str());
        const std::string found = slurp(text);
        for (const Atom& atom : l.ps.atoms)
            EXPECT_NE(found.find(atom.label), std::string::npos) << atom.label;
    }

    const Framebuffer& fb = l.t.ui.gfx.fb;
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    ASSERT_TRUE(decodePng(slurp(dir.path / "benzene_p-1.png"), width, height, rgb));
    ASSERT_EQ(width, fb.width);
    ASSERT_EQ(height, fb.height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(rgb[static_cast<size_t>(y * width + x)], screenRgb(fb, x, y))
                << x << "," << y;
    ASSERT_TRUE(decodePng(slurp(dir.path / "benzene_p-1_4x.png"), width, height, rgb));
    ASSERT_EQ(width, 4 * fb.width);
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; x += 3)
            ASSERT_EQ(rgb[static_cast<size_t>(y * width + x)], screenRgb(fb, x / 4, y / 4));

    // a file of the user's is kept as a backup
    EXPECT_EQ(slurp(dir.path / "benzene_p-1.svg.bak"), "the user's own");
    l.ps.startDirectory = (dir.path / "missing").string();
    std::string refused;
    EXPECT_FALSE(exportPicture(l.ps, l.t.ui, refused));
    EXPECT_EQ(refused.rfind("No such file or directory: " + l.ps.startDirectory, 0), 0u) << refused;
    // nothing to draw: nothing written
    l.ps.structureLoaded = false;
    EXPECT_FALSE(exportPicture(l.ps, l.t.ui, refused));
    EXPECT_EQ(refused, "No structure loaded");
}

TEST(FigureExport, BatchExportWritesOneFigure) {
    TempDir dir;
    auto run = [&](const std::string& args) {
        std::string command = std::string(RESVIEW_BINARY) + " --export " + args + " > '" +
                              (dir.path / "out.txt").string() + "' 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const fs::path svg = dir.path / "b.svg";
    ASSERT_EQ(run(kBenzene + " " + svg.string() + " --labels --cell --rotate 30,-20,10 --scale 20"),
              0)
        << slurp(dir.path / "out.txt");
    EXPECT_EQ(slurp(dir.path / "out.txt"), "Written: b.svg\n");
    const std::string text = slurp(svg);
    EXPECT_NE(text.find("class=\"cell\""), std::string::npos);

    // the same figure as the program's own view after the same turns and scale
    Loaded l;
    l.ps.showLabels = l.ps.showCell = true;
    l.ps.scale = 20;
    const double turns[3] = {30, -20, 10};
    for (int axis = 0; axis < 3; ++axis) turnView(l.ps, axis + 1, turns[axis]);
    EXPECT_EQ(text, figureSvg(screenFigure(l.ps, l.t.ui), kDefaultFigureWidthMm));

    for (const char* name : {"b.png", "b.PDF"}) {
        ASSERT_EQ(run(kBenzene + " " + (dir.path / name).string()), 0)
            << slurp(dir.path / "out.txt");
        EXPECT_TRUE(fs::file_size(dir.path / name) > 100);
    }
    EXPECT_EQ(run(kBenzene + " " + (dir.path / "b.gif").string()), 1);
    EXPECT_NE(slurp(dir.path / "out.txt").find("not a picture name"), std::string::npos);
    EXPECT_EQ(run(kBenzene + " " + svg.string() + " --scale 99"), 1);
    EXPECT_EQ(run(kBenzene + " " + svg.string() + " --rotate 1,2"), 64);
    ASSERT_EQ(run(kBenzene + " " + svg.string() + " --width 90"), 0);
    EXPECT_NE(slurp(svg).find("width=\"90.00mm\""), std::string::npos);
    EXPECT_EQ(run(kBenzene + " " + svg.string() + " --width 5"), 64);
    EXPECT_EQ(run("missing.res " + svg.string()), 1);
}

TEST(FigureExport, BatchExportDrawsEllipsoidsWhenAsked) {
    TempDir dir;
    const fs::path svg = dir.path / "e.svg";
    auto curves = [&](const std::string& option) {
        const std::string command = std::string(RESVIEW_BINARY) + " --export " + kBenzene + " " +
                                    svg.string() + option + " > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << option;
        const std::string text = slurp(svg);
        size_t n = 0;
        for (size_t at = text.find("class=\"curve\""); at != std::string::npos;
             at = text.find("class=\"curve\"", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(curves(""), 0u);
    // three ellipses for each of the three anisotropic carbons, a circle for each hydrogen
    EXPECT_EQ(curves(" --ellipsoids"), 12u);
}
