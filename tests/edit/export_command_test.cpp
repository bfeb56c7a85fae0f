// Figures: the SVG read back with an XML parser and checked against the font, the model and
// the view (labels clear of atoms and of each other, every atom inside, the outlines of the
// projected ellipsoids, bonds ending on them), the PNG of the figure alone, "Export picture"
// and the batch --export; the density mesh in all three.
#include "edit/export_command.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "edit/density_menu.h"
#include "files/structure_load.h"
#include "geometry/symmetry_equivalents.h"
#include "model/connectivity.h"
#include "render/projection.h"
#include "shell/export_batch.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string kBenzene = std::string(RESVIEW_EXAMPLES) + "/benzene_p-1.res";
const std::string kFigures = std::string(RESVIEW_TEST_DATA) + "/figures";
const std::string kTrifluoroethane = kFigures + "/trifluoroethane.res";
const std::string kMepy = std::string(RESVIEW_TEST_DATA) + "/reader/p21c_mepy.res";

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("resview_figure_" + std::to_string(::getpid()));
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// What tests/data/figures/svg_facts.py reads from an SVG; a "failed" entry when it cannot.
json svgFacts(const fs::path& svg) {
    const fs::path out = svg.string() + ".json";
    const std::string command = "/usr/bin/python3 '" + kFigures + "/svg_facts.py' '" +
                                svg.string() + "' > '" + out.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) return {{"failed", slurp(out)}};
    return json::parse(slurp(out));
}

struct Loaded {
    ProgramState ps;
    explicit Loaded(const std::string& path) {
        buildElementTable(ps.elements);
        EXPECT_TRUE(loadStructureFile(ps, path, "").loaded) << path;
        ps.structureLoaded = true;
        ps.structureFileName = path;
    }
    ~Loaded() {
        releaseBonds(ps);
        releaseAtoms(ps);
    }
};

// The font's own metrics, unhinted, as a vector editor lays the text out.
struct Font {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    explicit Font(double size) {
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
    }
    ~Font() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    double advance(const std::string& text) const {
        cairo_text_extents_t e;
        cairo_text_extents(cr, text.c_str(), &e);
        return e.x_advance;
    }
    std::array<double, 2> ascentDescent() const {
        cairo_font_extents_t e;
        cairo_font_extents(cr, &e);
        return {e.ascent, e.descent};
    }
};

struct Box {
    double left, top, right, bottom;
    bool holds(double x, double y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
    bool meets(const Box& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

// The outline points of an atom: the path's, or 72 round its circle.
std::vector<std::array<double, 2>> outlineOf(const json& atom) {
    std::vector<std::array<double, 2>> points;
    if (atom.contains("outline")) {
        for (const json& p : atom["outline"]) points.push_back({p[0], p[1]});
        return points;
    }
    const double r = atom["r"];
    for (int n = 0; n < 72; ++n)
        points.push_back({atom["cx"].get<double>() + r * std::cos(n * M_PI / 36),
                          atom["cy"].get<double>() + r * std::sin(n * M_PI / 36)});
    return points;
}

// Every label's box (its advance width, the font's ascent and descent) clear of every atom's
// centre and outline, of every bond's middle half and of every other label's box; every atom
// and box inside the page; each box beside its atom (within two font sizes of its outline) or
// at the end of a lead line.
void expectLabelRules(const json& facts, const std::string& where) {
    ASSERT_FALSE(facts.contains("failed")) << where << ": " << facts["failed"];
    const double width = facts["width"], height = facts["height"];
    for (const json& atom : facts["atoms"]) {
        EXPECT_GE(atom["cx"].get<double>(), 0) << where << " " << atom["label"];
        EXPECT_LE(atom["cx"].get<double>(), width) << where << " " << atom["label"];
        EXPECT_GE(atom["cy"].get<double>(), 0) << where << " " << atom["label"];
        EXPECT_LE(atom["cy"].get<double>(), height) << where << " " << atom["label"];
    }
    if (facts["labels"].empty()) return;
    const Font font(facts["font"]);
    const auto [ascent, descent] = font.ascentDescent();
    std::vector<Box> boxes;
    for (const json& label : facts["labels"]) {
        const double x = label["x"], y = label["y"];
        const Box box{x, y - ascent, x + font.advance(label["text"]), y + descent};
        const std::string name = where + " " + label["text"].get<std::string>();
        EXPECT_EQ(label["label"], label["text"]) << name;
        EXPECT_TRUE(box.left >= -0.01 && box.right <= width + 0.01 && box.top >= -0.01 &&
                    box.bottom <= height + 0.01)
            << name;
        for (const Box& other : boxes) EXPECT_FALSE(box.meets(other)) << name;
        for (const json& atom : facts["atoms"]) {
            EXPECT_FALSE(box.holds(atom["cx"], atom["cy"])) << name << " over " << atom["label"];
            for (const auto& [px, py] : outlineOf(atom))
                ASSERT_FALSE(box.holds(px, py)) << name << " over the outline of " << atom["label"];
        }
        for (const json& bond : facts["bonds"])
            for (int n = 0; n <= 20; ++n) {
                const double t = 0.25 + 0.5 * n / 20;
                const double x =
                    bond["start"][0].get<double>() * (1 - t) + bond["end"][0].get<double>() * t;
                const double y =
                    bond["start"][1].get<double>() * (1 - t) + bond["end"][1].get<double>() * t;
                ASSERT_FALSE(box.holds(x, y))
                    << name << " over the bond " << bond["from"] << "-" << bond["to"];
            }
        // beside its atom (the nearest of that label, which real files repeat): the box's
        // nearest point to the centre, less the outline's reach
        double gap = 1e9;
        for (const json& atom : facts["atoms"]) {
            if (atom["label"] != label["text"]) continue;
            const double cx = atom["cx"], cy = atom["cy"];
            double reach = 0;
            for (const auto& [px, py] : outlineOf(atom))
                reach = std::max(reach, std::hypot(px - cx, py - cy));
            gap = std::min(gap, std::hypot(std::clamp(cx, box.left, box.right) - cx,
                                           std::clamp(cy, box.top, box.bottom) - cy) -
                                    reach);
        }
        bool led = false;
        const Box nearBox{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
        for (const json& lead : facts["leads"]) led = led || nearBox.holds(lead[2], lead[3]);
        EXPECT_TRUE(gap < 2 * facts["font"].get<double>() || led) << name << " " << gap;
        boxes.push_back(box);
    }
}

int runBatch(const std::string& args, const fs::path& output) {
    const std::string command =
        std::string(RESVIEW_BINARY) + " --export " + args + " > '" + output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

}  // namespace

TEST(FigureSvg, LabelsBesideTheirAtomsClearOfAtomsAndOfEachOther) {
    struct Case {
        std::string file, options;
    };
    const Case cases[] = {
        {kTrifluoroethane, "--labels --ellipsoids"},
        {kTrifluoroethane, "--labels all --ellipsoids --rotate 20,30,0"},
        {kTrifluoroethane, "--labels all --rotate 90,0,0 --font-size 14"},
        {kTrifluoroethane, "--labels all --ellipsoids --font-size 24 --width 40"},
        {kMepy, "--labels all --ellipsoids --rotate 0,60,10"},
        {kMepy, "--labels --cell --rotate -30,0,45"},
        {kBenzene, "--labels all --ellipsoids --cell"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path svg = dir.path / "f.svg", said = dir.path / "said.txt";
        const std::string where = fs::path(c.file).filename().string() + " " + c.options;
        ASSERT_EQ(runBatch(c.file + " " + svg.string() + " " + c.options, said), 0) << slurp(said);
        const json facts = svgFacts(svg);
        expectLabelRules(facts, where);
        // every label asked for is set, or counted in the message
        size_t asked = 0;
        for (const json& atom : facts["atoms"])
            asked += c.options.find("all") != std::string::npos || atom["shape"] != "hydrogen";
        const std::string message = slurp(said);
        SCOPED_TRACE(message);
        size_t leftOut = 0;
        if (message.find(" left out") != std::string::npos) {
            // "... 2 labels left out)": the number before the last " label"
            const size_t last = message.rfind(" label");
            size_t start = last;
            while (start > 0 && std::isdigit(static_cast<unsigned char>(message[start - 1])))
                --start;
            leftOut = std::stoul(message.substr(start, last - start));
        }
        EXPECT_EQ(facts["labels"].size() + leftOut, asked) << where << ": " << message;
        if (c.options.find("--cell") != std::string::npos) {
            EXPECT_EQ(facts["counts"]["cell"], 12) << where;
        }
    }
}

namespace {

using UCart = std::function<Matrix3(const Atom&)>;

// At 50 % the ellipsoid is 1.5382 r.m.s. displacements wide (chi with three degrees of
// freedom; Burnett & Johnson 1996, ORNL-6895).
constexpr double kScale50 = 1.5382;

// Each anisotropic atom's outline in the SVG as wide and as tall as c (R U R^T) gives for the
// view's two rows R and U in Cartesian axes from `uCart`, within half a point; centred on the
// atom. Points per Angstrom from the centres of two atoms and their place in the view plane.
void expectProjectedOutlines(const ProgramState& ps, const json& facts, const UCart& uCart,
                             const std::string& first, const std::string& second,
                             int anisotropicAtoms) {
    ASSERT_FALSE(facts.contains("failed")) << facts["failed"];
    const Matrix3& r = ps.viewMatrix;
    auto factsOf = [&](const std::string& label) {
        for (const json& a : facts["atoms"])
            if (a["label"] == label) return a;
        ADD_FAILURE() << label;
        return json::object({{"cx", 0}, {"cy", 0}});
    };
    auto atomOf = [&](const std::string& label) -> const Atom& {
        for (const Atom& a : ps.atoms)
            if (a.label == label) return a;
        throw std::runtime_error(label);
    };
    const Atom &a1 = atomOf(first), &a2 = atomOf(second);
    const double d[3] = {a2.orthX - a1.orthX, a2.orthY - a1.orthY, a2.orthZ - a1.orthZ};
    const double planeX = r[0][0] * d[0] + r[0][1] * d[1] + r[0][2] * d[2];
    const double planeY = r[1][0] * d[0] + r[1][1] * d[1] + r[1][2] * d[2];
    const json f1 = factsOf(first), f2 = factsOf(second);
    const double dx = f2["cx"].get<double>() - f1["cx"].get<double>();
    const double dy = f2["cy"].get<double>() - f1["cy"].get<double>();
    const double scale = std::hypot(dx, dy) / std::hypot(planeX, planeY);
    EXPECT_NEAR(dx / scale, planeX, 1e-2);
    EXPECT_NEAR(dy / scale, -planeY, 1e-2);  // y downwards on the page

    int anisotropic = 0;
    for (const json& a : facts["atoms"]) {
        const std::string name = a["label"];
        const Atom& atom = atomOf(name);
        if (atom.kind != 2) {
            EXPECT_FALSE(a.contains("outline")) << name;
            continue;
        }
        ++anisotropic;
        ASSERT_EQ(a["shape"], "ellipsoid") << name;
        const Matrix3 u = uCart(atom);
        double ru[2][2] = {};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 3; ++k)
                    for (int m = 0; m < 3; ++m) ru[i][j] += r[i][k] * u[k][m] * r[j][m];
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (const auto& [x, y] : outlineOf(a)) {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        EXPECT_NEAR((maxX - minX) / 2, scale * kScale50 * std::sqrt(ru[0][0]), 0.5) << name;
        EXPECT_NEAR((maxY - minY) / 2, scale * kScale50 * std::sqrt(ru[1][1]), 0.5) << name;
        EXPECT_NEAR((maxX + minX) / 2, a["cx"].get<double>(), 0.5) << name;
        EXPECT_NEAR((maxY + minY) / 2, a["cy"].get<double>(), 0.5) << name;
    }
    EXPECT_EQ(anisotropic, anisotropicAtoms);
}

json figureFacts(ProgramState& ps, const fs::path& svg) {
    std::string message;
    EXPECT_TRUE(writeFigureFile(ps, svg.string(), message)) << message;
    return svgFacts(svg);
}

}  // namespace

TEST(FigureSvg, AnisotropicAtomsHaveTheOutlineOfTheProjectedEllipsoid) {
    // the fixture's cell is orthogonal, so U in Cartesian axes is the file's Uij as they stand
    const UCart asInTheFile = [](const Atom& a) {
        return Matrix3{{{a.u11, a.u12, a.u13}, {a.u12, a.u22, a.u23}, {a.u13, a.u23, a.u33}}};
    };
    const std::array<double, 3> turns[] = {{0, 0, 0}, {20, 30, 0}, {-75, 10, 140}};
    TempDir dir;
    for (const auto& turn : turns) {
        Loaded l(kTrifluoroethane);
        l.ps.showEllipsoids = true;
        for (int axis = 0; axis < 3; ++axis) turnView(l.ps, axis + 1, turn[axis]);
        const json facts = figureFacts(l.ps, dir.path / "e.svg");
        expectProjectedOutlines(l.ps, facts, asInTheFile, "C1", "O1", 5);
        EXPECT_EQ(facts["counts"]["ellipsoid"], 6);  // the five and O1's circle
        EXPECT_EQ(facts["counts"]["hydrogen"], 3);
        EXPECT_EQ(facts["counts"]["octant"], 15);
    }
}

// A monoclinic cell, U in Cartesian axes from cctbx (adptbx.u_cif_as_u_cart); its frame is
// ours, a along x and b in the xy plane.
TEST(FigureSvg, MonoclinicOutlinesAgreeWithCctbx) {
    if (std::system("/usr/bin/python3 -c 'import cctbx.adptbx' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no cctbx under /usr/bin/python3";
    TempDir dir;
    Loaded l(kMepy);
    l.ps.showEllipsoids = true;
    turnView(l.ps, 1, 35);
    turnView(l.ps, 2, -50);
    const UnitCell& c = l.ps.cell;
    std::ostringstream script;
    script << "from cctbx import uctbx, adptbx\nuc = uctbx.unit_cell((" << c.cellA << "," << c.cellB
           << "," << c.cellC << "," << std::acos(c.cosAlpha) * 180 / M_PI << ","
           << std::acos(c.cosBeta) * 180 / M_PI << "," << std::acos(c.cosGamma) * 180 / M_PI
           << "))\n";
    for (const Atom& a : l.ps.atoms)
        if (a.kind == 2)
            script << "print('" << a.label << "', *adptbx.u_cif_as_u_cart(uc, (" << a.u11 << ","
                   << a.u22 << "," << a.u33 << "," << a.u12 << "," << a.u13 << "," << a.u23
                   << ")))\n";
    std::ofstream(dir.path / "u.py") << script.str();
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir.path / "u.py").string() + "' > '" +
                           (dir.path / "u.txt").string() + "'")
                              .c_str()),
              0);
    std::map<std::string, Matrix3> fromCctbx;
    std::istringstream lines(slurp(dir.path / "u.txt"));
    std::string label;
    double u11, u22, u33, u12, u13, u23;
    while (lines >> label >> u11 >> u22 >> u33 >> u12 >> u13 >> u23)
        fromCctbx[label] = {{{u11, u12, u13}, {u12, u22, u23}, {u13, u23, u33}}};
    ASSERT_EQ(fromCctbx.size(), 8u);
    const json facts = figureFacts(l.ps, dir.path / "m.svg");
    expectProjectedOutlines(
        l.ps, facts, [&](const Atom& a) { return fromCctbx.at(a.label); }, "N1", "C8", 8);
}

TEST(FigureSvg, ShapesOfAtomsThatAreNotPlainEllipsoids) {
    // an anisotropic atom's outline, a small circle for a tensor that is not positive definite
    // and for a peak, the projected circle of an isotropic atom (c sqrt(Uiso) at 50 %)
    TempDir dir;
    Loaded l(kFigures + "/npd_and_peak.res");
    l.ps.showEllipsoids = true;
    const json facts = figureFacts(l.ps, dir.path / "s.svg");
    ASSERT_FALSE(facts.contains("failed"));
    std::map<std::string, json> byLabel;
    for (const json& a : facts["atoms"]) byLabel[a["label"]] = a;
    ASSERT_EQ(byLabel.size(), 4u);
    EXPECT_EQ(byLabel["C1"]["shape"], "ellipsoid");
    EXPECT_TRUE(byLabel["C1"].contains("outline"));
    EXPECT_EQ(byLabel["C2"]["shape"], "sphere");
    EXPECT_EQ(byLabel["Q1"]["shape"], "sphere");
    EXPECT_EQ(byLabel["C3"]["shape"], "ellipsoid");
    // points per Angstrom: C1 and C3 are 1.5 Å apart along y
    const double scale =
        (byLabel["C1"]["cy"].get<double>() - byLabel["C3"]["cy"].get<double>()) / 1.5;
    EXPECT_NEAR(byLabel["C3"]["r"].get<double>(), scale * kScale50 * std::sqrt(0.04), 0.05);
    EXPECT_LT(byLabel["C2"]["r"].get<double>(), byLabel["C3"]["r"].get<double>());
}

TEST(FigureSvg, BondsEndOnTheirAtomsOutlines) {
    TempDir dir;
    // C1-C2, C1-F1..F3, C2-H2A..H2C; a bond whose atoms' outlines overlap in the view is hidden
    const std::pair<const char*, size_t> cases[] = {
        {"--ellipsoids", 6}, {"", 7}, {"--ellipsoids --rotate 50,-20,0", 7}};
    for (const auto& [options, bonds] : cases) {
        const fs::path svg = dir.path / "b.svg";
        ASSERT_EQ(
            runBatch(kTrifluoroethane + " " + svg.string() + " " + options, dir.path / "said.txt"),
            0);
        const json facts = svgFacts(svg);
        ASSERT_FALSE(facts.contains("failed"));
        // the distance from a point to an atom's outline (a circle or the path's polygon)
        auto offOutline = [&](const std::string& label, const json& p) {
            for (const json& a : facts["atoms"]) {
                if (a["label"] != label) continue;
                const double x = p[0], y = p[1];
                if (a.contains("r"))
                    return std::abs(
                        std::hypot(x - a["cx"].get<double>(), y - a["cy"].get<double>()) -
                        a["r"].get<double>());
                const auto points = outlineOf(a);
                double best = 1e9;
                for (size_t n = 0; n < points.size(); ++n) {
                    const auto& [ax, ay] = points[n];
                    const auto& [bx, by] = points[(n + 1) % points.size()];
                    const double dx = bx - ax, dy = by - ay;
                    const double t =
                        std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                    best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
                }
                return best;
            }
            return 1e9;
        };
        EXPECT_EQ(facts["bonds"].size(), bonds) << options;
        for (const json& b : facts["bonds"]) {
            EXPECT_LT(offOutline(b["from"], b["start"]), 0.1) << options << " " << b["from"];
            EXPECT_LT(offOutline(b["to"], b["end"]), 0.1) << options << " " << b["to"];
        }
    }
}

TEST(FigureScene, FramedTheSameWhateverThePanAndZoom) {
    Loaded l(kMepy);
    l.ps.showLabels = l.ps.showEllipsoids = true;
    turnView(l.ps, 2, 35);
    const std::string asShown = figureSvg(programFigure(l.ps));
    // the molecule pushed far off the screen and shrunk to a dot
    l.ps.offsetX = 5000;
    l.ps.offsetY = -3000;
    l.ps.scale = 2;
    EXPECT_EQ(figureSvg(programFigure(l.ps)), asShown);
    // a different orientation is a different figure
    turnView(l.ps, 1, 40);
    EXPECT_NE(figureSvg(programFigure(l.ps)), asShown);
}

TEST(FigurePng, TheFigureAloneAtTheResolutionAskedFor) {
    Loaded l(kTrifluoroethane);
    l.ps.showLabels = l.ps.showEllipsoids = true;
    l.ps.figureWidthMm = 80;
    const FigureScene scene = programFigure(l.ps);
    TempDir dir;
    const fs::path svg = dir.path / "p.svg";
    std::ofstream(svg) << figureSvg(scene);
    const json facts = svgFacts(svg);
    ASSERT_FALSE(facts.contains("failed"));
    for (int dpi : {72, 300}) {
        std::string bytes, reason;
        ASSERT_TRUE(figurePng(scene, dpi, bytes, reason)) << reason;
        int width = 0, height = 0;
        std::vector<uint32_t> rgb;
        ASSERT_TRUE(decodePng(bytes, width, height, rgb));
        EXPECT_EQ(width, std::lround(80 / 25.4 * dpi)) << dpi;
        EXPECT_EQ(height, std::lround(facts["height"].get<double>() / 72 * dpi)) << dpi;
        if (dpi != 72) continue;
        // at 72 dpi a pixel is a point: white outside what the figure draws, so nothing of the
        // screen (panel, status lines) is in it; smoothed edges give many grey levels
        std::vector<Box> drawn;
        const double pad = 2;
        for (const json& a : facts["atoms"]) {
            double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
            for (const auto& [x, y] : outlineOf(a)) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
            drawn.push_back({minX - pad, minY - pad, maxX + pad, maxY + pad});
        }
        for (const json& b : facts["bonds"])
            drawn.push_back(
                {std::min(b["start"][0].get<double>(), b["end"][0].get<double>()) - pad,
                 std::min(b["start"][1].get<double>(), b["end"][1].get<double>()) - pad,
                 std::max(b["start"][0].get<double>(), b["end"][0].get<double>()) + pad,
                 std::max(b["start"][1].get<double>(), b["end"][1].get<double>()) + pad});
        const Font font(facts["font"]);
        for (const json& label : facts["labels"])
            drawn.push_back({label["x"].get<double>() - pad, label["y"].get<double>() - 12,
                             label["x"].get<double>() + font.advance(label["text"]) + pad,
                             label["y"].get<double>() + 4});
        std::set<uint32_t> levels;
        size_t ink = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t c = rgb[static_cast<size_t>(y * width + x)];
                levels.insert(c);
                if (c == 0xFFFFFF) continue;
                ++ink;
                bool inside = false;
                for (const Box& box : drawn) inside = inside || box.holds(x + 0.5, y + 0.5);
                ASSERT_TRUE(inside) << x << "," << y;
            }
        EXPECT_GT(ink, 500u);
        EXPECT_GT(levels.size(), 50u);
    }
}

TEST(FigureExport, ExportPictureWritesTheFigureThreeWays) {
    Loaded l(kBenzene);
    l.ps.showLabels = true;
    TempDir dir;
    l.ps.startDirectory = dir.path.string();
    std::ofstream(dir.path / "benzene_p-1.svg") << "the user's own";
    std::string message;
    EXPECT_TRUE(exportPicture(l.ps, message));
    EXPECT_EQ(message, "Written: benzene_p-1.png, benzene_p-1.svg, benzene_p-1.pdf");
    EXPECT_EQ(slurp(dir.path / "benzene_p-1.svg"), figureSvg(programFigure(l.ps)));
    EXPECT_EQ(slurp(dir.path / "benzene_p-1.svg.bak"), "the user's own");
    const std::string pdf = slurp(dir.path / "benzene_p-1.pdf");
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    if (std::system("pdftotext -v >/dev/null 2>&1") == 0) {
        const fs::path text = dir.path / "pdf.txt";
        ASSERT_EQ(std::system(("pdftotext '" + (dir.path / "benzene_p-1.pdf").string() + "' '" +
                               text.string() + "'")
                                  .c_str()),
                  0);
        const std::string found = slurp(text);
        for (const char* label : {"C1", "C2", "C3"})
            EXPECT_NE(found.find(label), std::string::npos) << label;
        EXPECT_EQ(found.find("H1"), std::string::npos);  // hydrogen labels on request only
    }
    // the same figure whatever the screen; labels too big to fit are counted
    l.ps.figureFontPt = 24;
    l.ps.figureHLabels = true;
    l.ps.figureWidthMm = 20;
    EXPECT_TRUE(exportPicture(l.ps, message));
    const FigureScene crowded = programFigure(l.ps);
    EXPECT_GT(crowded.leftOut + crowded.leadLines, 0);
    EXPECT_EQ(message,
              "Written: benzene_p-1.png, benzene_p-1.svg, benzene_p-1.pdf" + labelNote(crowded));
    EXPECT_EQ(crowded.labels.size() + static_cast<size_t>(crowded.leftOut), l.ps.atoms.size());

    l.ps.startDirectory = (dir.path / "missing").string();
    std::string refused;
    EXPECT_FALSE(exportPicture(l.ps, refused));
    EXPECT_EQ(refused.rfind("No such file or directory: " + l.ps.startDirectory, 0), 0u) << refused;
    l.ps.structureLoaded = false;
    EXPECT_FALSE(exportPicture(l.ps, refused));
    EXPECT_EQ(refused, "No structure loaded");
}

TEST(FigureScene, LabelNotesCountWhatFoundNoPlace) {
    struct Case {
        int lead, leftOut;
        const char* note;
    };
    const Case cases[] = {{0, 0, ""},
                          {1, 0, " (1 label on a lead line)"},
                          {0, 1, " (1 label left out)"},
                          {3, 2, " (3 labels on lead lines, 2 labels left out)"}};
    for (const Case& c : cases) {
        FigureScene scene;
        scene.leadLines = c.lead;
        scene.leftOut = c.leftOut;
        EXPECT_EQ(labelNote(scene), c.note);
    }
}

TEST(FigureExport, BatchExportIsTheFigureOfTheButton) {
    TempDir dir;
    const fs::path svg = dir.path / "b.svg", said = dir.path / "out.txt";
    ASSERT_EQ(runBatch(kMepy + " " + svg.string() +
                           " --labels all --cell --ellipsoids --rotate 30,-20,10 --style black "
                           "--font-size 9 --width 120",
                       said),
              0)
        << slurp(said);
    EXPECT_EQ(slurp(said).rfind("Written: b.svg", 0), 0u);
    {
        Loaded l(kMepy);
        l.ps.showLabels = l.ps.showCell = l.ps.showEllipsoids = true;
        l.ps.figureHLabels = l.ps.figureBlack = true;
        l.ps.figureFontPt = 9;
        l.ps.figureWidthMm = 120;
        const double turns[3] = {30, -20, 10};
        for (int axis = 0; axis < 3; ++axis) turnView(l.ps, axis + 1, turns[axis]);
        EXPECT_EQ(slurp(svg), figureSvg(programFigure(l.ps)));
    }
    // black: nothing coloured but the octants' grey
    const json facts = svgFacts(svg);
    ASSERT_FALSE(facts.contains("failed"));
    EXPECT_EQ(facts["colours"], json::parse(R"(["#000000", "#969696", "#ffffff", "none"])"));

    // the peaks are shown atoms of a fresh load, hidden on request
    auto peaks = [&](const std::string& options) {
        EXPECT_EQ(runBatch(kMepy + " " + svg.string() + options, said), 0);
        size_t count = 0;
        const json facts = svgFacts(svg);
        for (const json& atom : facts["atoms"])
            count += atom["label"].get<std::string>().rfind('Q', 0) == 0;
        return count;
    };
    EXPECT_EQ(peaks(""), 3u);
    EXPECT_EQ(peaks(" --no-peaks"), 0u);

    ASSERT_EQ(runBatch(kMepy + " " + (dir.path / "b.png").string() + " --dpi 100", said), 0);
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    ASSERT_TRUE(decodePng(slurp(dir.path / "b.png"), width, height, rgb));
    EXPECT_EQ(width, std::lround(160 / 25.4 * 100));
    ASSERT_EQ(runBatch(kMepy + " " + (dir.path / "b.PDF").string(), said), 0);
    EXPECT_EQ(slurp(dir.path / "b.PDF").rfind("%PDF", 0), 0u);

    struct Refusal {
        std::string args;
        int status;
        const char* says;
    };
    const Refusal refusals[] = {
        {(dir.path / "b.gif").string(), 1, "not a picture name"},
        {(dir.path / "b.png").string() + " --width 999 --dpi 600", 1, "too large for a PNG"},
        {svg.string() + " --scale 99", 1, "scale 99 outside"},
        {svg.string() + " --rotate 1,2", 64, "bad turns"},
        {svg.string() + " --width 5", 64, "bad width"},
        {svg.string() + " --dpi 20", 64, "bad dpi 20 (72..600)"},
        {svg.string() + " --style red", 64, "bad style red"},
        {svg.string() + " --font-size 30", 64, "bad font size 30 (4..24 pt)"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(runBatch(kMepy + " " + r.args, said), r.status) << r.args;
        EXPECT_NE(slurp(said).find(r.says), std::string::npos) << r.args << ": " << slurp(said);
    }
    EXPECT_EQ(runBatch("missing.res " + svg.string(), said), 1);
}

TEST(FigureExport, RealFilesExportAndKeepTheLabelRules) {
    const fs::path real = RESVIEW_REAL_DATA;
    if (!fs::is_directory(real)) GTEST_SKIP() << "no real files at " << real;
    TempDir dir;
    int exported = 0;
    for (const auto& entry : fs::directory_iterator(real)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".res" && ext != ".ins") continue;
        const std::string name = entry.path().filename().string();
        for (const char* out : {"r.svg", "r.pdf", "r.png"}) {
            const fs::path said = dir.path / "said.txt";
            const int status =
                runBatch("'" + entry.path().string() + "' " + (dir.path / out).string() +
                             " --labels --ellipsoids --dpi 100",
                         said);
            if (status == 1 && slurp(said).find("Written") == std::string::npos &&
                std::string(out) == "r.svg") {
                // a file the reader refuses says so and is not a figure fault
                EXPECT_NE(slurp(said).find("resview: "), std::string::npos) << name;
                break;
            }
            ASSERT_EQ(status, 0) << name << " " << out << ": " << slurp(said);
            EXPECT_GT(fs::file_size(dir.path / out), 100u) << name << " " << out;
            if (std::string(out) == "r.svg") expectLabelRules(svgFacts(dir.path / out), name);
        }
        ++exported;
    }
    EXPECT_GT(exported, 0);
}

// [SECTION] the density mesh

namespace {

// Green and red pixels: the mesh's colours and the carbon's and oxygen's, antialiased on white.
std::array<size_t, 2> greenAndRed(const std::vector<uint32_t>& rgb) {
    std::array<size_t, 2> counts{};
    for (uint32_t p : rgb) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        counts[0] += g > r + 40 && g > b + 40;
        counts[1] += r > g + 40 && r > b + 40;
    }
    return counts;
}

}  // namespace

TEST(FigureDensity, TheMeshAroundTheShownAtomsInAllThreeWriters) {
    const std::string file = std::string(RESVIEW_TEST_DATA) + "/density/two_atoms.res";
    Loaded l(file);
    ASSERT_EQ(openReflections(l.ps.density, l.ps, "", file), "");
    turnView(l.ps, 2, 35);
    turnView(l.ps, 1, 20);
    const DensityMaps right = *l.ps.density.maps;
    // C1 moved off its place by 0.36 Å: Fo-Fc has contours of both signs about the atoms
    l.ps.atoms.front().x += 0.06f;
    toViewFrame(l.ps, l.ps.atoms.front());
    recomputeDensity(l.ps.density, l.ps);
    const DensityMaps moved = *l.ps.density.maps;
    TempDir dir;
    struct Case {
        bool shown, moved, black;
        MapKind kind;
        double level, radius;
        bool green, red;
    };
    const Case cases[] = {
        {false, true, false, MapKind::FoFc, 3, 2, false, false},  // hidden: no mesh at all
        {true, false, false, MapKind::Fo, 1, 2, true, false},     // Fo: the positive level only
        {true, true, false, MapKind::FoFc, 3, 2, true, true},     // both signs of the difference
        {true, true, false, MapKind::FoFc, 3, 1, true, true},     // a smaller radius
        {true, true, true, MapKind::FoFc, 3, 2, true, true},      // black style: grey
    };
    std::array<size_t, 2> hiddenPixels{};
    size_t hiddenPdf = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(mapKindName(c.kind)) + " shown " + std::to_string(c.shown) +
                     " black " + std::to_string(c.black) + " radius " + std::to_string(c.radius));
        l.ps.map.maps = std::make_shared<DensityMaps>(c.moved ? moved : right);
        l.ps.map.shown = c.shown;
        l.ps.map.kind = c.kind;
        l.ps.map.level = c.level;
        l.ps.map.radius = c.radius;
        l.ps.figureBlack = c.black;
        const FigureScene scene = programFigure(l.ps);
        const fs::path svg = dir.path / "d.svg";
        std::ofstream(svg) << figureSvg(scene);
        const json facts = svgFacts(svg);
        ASSERT_FALSE(facts.contains("failed")) << facts["failed"];
        const json paths = facts.value("density", json::array());
        EXPECT_EQ(paths.size(), scene.density.size());
        const DensityMap& map = (*l.ps.map.maps)[static_cast<size_t>(c.kind)];
        // a grid cell is contoured when its centre lies within the radius of an atom
        const double slack =
            0.5 * (l.ps.cell.cellA / map.nu + l.ps.cell.cellB / map.nv + l.ps.cell.cellC / map.nw);
        size_t green = 0, red = 0;
        for (const json& path : paths) {
            const bool positive = path["sign"] == "+";
            (positive ? green : red) += 1;
            EXPECT_EQ(path["map"], mapKindName(c.kind));
            EXPECT_DOUBLE_EQ(path["level"].get<double>(), positive ? c.level : -c.level);
            EXPECT_NEAR(path["density"].get<double>(), path["level"].get<double>() * map.sigma,
                        1e-4);
            EXPECT_EQ(path["stroke"], c.black      ? "#787878"
                                      : positive ? "#148c14"
                                                 : "#d21e1e");
            for (const json& p : path["points"]) {
                const double x = p[0], y = p[1];
                // on the page, framed with the atoms, near one of them in the figure's frame
                EXPECT_GE(x, 0);
                EXPECT_LE(x, facts["width"].get<double>());
                EXPECT_GE(y, 0);
                EXPECT_LE(y, facts["height"].get<double>());
                double nearest = 1e9;
                for (const json& a : facts["atoms"])
                    nearest = std::min(nearest, std::hypot(x - a["cx"].get<double>(),
                                                           y - a["cy"].get<double>()));
                EXPECT_LE(nearest, (c.radius + slack) * scene.scale + 0.01);
            }
        }
        EXPECT_EQ(green > 0, c.green);
        EXPECT_EQ(red > 0, c.red);
        // the PNG and the PDF from the same scene: more green and red than the atoms alone have
        std::string png, pdf, reason;
        ASSERT_TRUE(figurePng(scene, 150, png, reason)) << reason;
        ASSERT_TRUE(figurePdf(scene, pdf, reason)) << reason;
        int width = 0, height = 0;
        std::vector<uint32_t> rgb;
        ASSERT_TRUE(decodePng(png, width, height, rgb));
        const std::array<size_t, 2> pixels = greenAndRed(rgb);
        if (!c.shown) {
            hiddenPixels = pixels;
            hiddenPdf = pdf.size();
            continue;
        }
        EXPECT_GT(pdf.size(), hiddenPdf);
        if (c.black) {
            EXPECT_EQ(pixels[0] + pixels[1], 0u);
            continue;
        }
        EXPECT_EQ(pixels[0] > hiddenPixels[0] + 50, c.green) << pixels[0];
        EXPECT_EQ(pixels[1] > hiddenPixels[1] + 50, c.red) << pixels[1];
    }
}
