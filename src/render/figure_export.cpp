// Publication figures: the scene from the model and the view, its SVG written by hand (cairo's
// SVG surface cannot carry class and data attributes), its PDF and PNG drawn with cairo.
#include "render/figure_export.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "geometry/adp.h"
#include "geometry/symmetry_equivalents.h"
#include "render/density_mesh.h"
#include "render/figure_density.h"
#include "render/projected_atoms.h"
#include "render/structure_drawing.h"

namespace {

// [SECTION] sizes

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kMaxHeightPerWidth = 1.5;  // a tall molecule is fitted to this height instead
constexpr double kHydrogenRadius = 0.12;    // Å, the small circle of a hydrogen atom or peak
constexpr double kSphereRadius = 0.22;      // Å, an atom drawn without ellipsoids
constexpr double kBondWidth = 1.2;          // points
constexpr double kHydrogenBondWidth = 0.6;  // bonds to hydrogen atoms
constexpr double kOutlineWidth = 0.6;
constexpr double kArcWidth = 0.4;
constexpr double kContactWidth = 0.5;
constexpr double kCellWidth = 0.4;
constexpr double kLeadWidth = 0.3;
constexpr double kDensityWidth = 0.3;
constexpr double kPlainMargin = 4;  // points round the atoms when there are no labels
constexpr int kOutlinePoints = 72;
constexpr int kQuarterPoints = 12;
constexpr double kSamePlace = 0.02;      // Å: a contact's end on an atom of the figure
constexpr double kMaxPngPixels = 1.2e8;  // 480 MB of pixels; 999 mm at 300 dpi is more

// On white: the dark colours as they are, yellow and the light ones darker, white as black.
constexpr std::array<Rgb, 16> kPrintPalette{{{0, 0, 0},
                                             {0, 0, 170},
                                             {0, 130, 0},
                                             {0, 130, 130},
                                             {170, 0, 0},
                                             {150, 0, 150},
                                             {140, 70, 0},
                                             {90, 90, 90},
                                             {60, 60, 60},
                                             {40, 60, 210},
                                             {20, 140, 20},
                                             {0, 140, 150},
                                             {210, 30, 30},
                                             {180, 0, 180},
                                             {160, 125, 0},
                                             {0, 0, 0}}};
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kCellGrey{110, 110, 110};
constexpr Rgb kContactColour{160, 125, 0};
// black style: the mesh in grey, lighter than the molecule, the negative contours dashed
constexpr Rgb kDensityGrey{120, 120, 120};
constexpr double kNegativeDash[] = {1.5, 1};

// The label font, unhinted, kept open for the measuring of one figure's labels.
class LabelFont {
public:
    explicit LabelFont(double size);
    ~LabelFont();
    LabelFont(const LabelFont&) = delete;
    LabelFont& operator=(const LabelFont&) = delete;
    double advance(const std::string& text) const;
    std::array<double, 2> ascentDescent() const;

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

Rgb mixedWithWhite(Rgb c, double white) {
    auto mix = [white](uint8_t v) {
        return static_cast<uint8_t>(std::lround(v + (255 - v) * white));
    };
    return {mix(c.r), mix(c.g), mix(c.b)};
}

// [SECTION] the scene

double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 orthOf(const Atom& atom) {
    return {atom.orthX, atom.orthY, atom.orthZ};
}

// One shown atom before framing: its place in the view plane (Å) and its outline there.
struct Draft {
    const Atom* atom;
    Vec3 orth;
    double x, y, z;
    FigureShape shape;
    bool anisotropic;
    AtomAdp adp;
    PlaneEllipse outline;  // Å², the view plane (y up)
};

std::vector<Draft> drafts(const Structure& s, const ViewState& view, const FigureOptions& options) {
    const Vec3 &right = view.viewMatrix[0], &up = view.viewMatrix[1], &toward = view.viewMatrix[2];
    AdpWalk adps(s.cell, ellipsoidScale(view.ellipsoidProbability));
    std::vector<Draft> out;
    for (const Atom& atom : s.atoms) {
        const AtomAdp adp = adps.next(atom);
        if (!PictureRules::atomShown(view, atom) || atom.deleteMark == 'D') continue;
        Draft d{&atom, orthOf(atom), 0, 0, 0, FigureShape::Sphere, false, adp, {}};
        d.x = dot(d.orth, right);
        d.y = dot(d.orth, up);
        d.z = dot(d.orth, toward);
        double radius = kSphereRadius;
        if (isHydrogenAtom(atom) || isPeak(atom) || isCentroid(atom)) {
            d.shape = isHydrogenAtom(atom) ? FigureShape::Hydrogen : FigureShape::Sphere;
            radius = kHydrogenRadius;
        } else if (options.ellipsoids && !adp.npd && adp.radii[2] > 0) {
            d.shape = FigureShape::Ellipsoid;
            d.anisotropic = atom.kind == 2;
        }
        d.outline = d.shape == FigureShape::Ellipsoid
                        ? projectedOutline(adp, right, up, 1.0)
                        : PlaneEllipse{radius * radius, 0, radius * radius};
        out.push_back(d);
    }
    return out;
}

// The frame: figure x = left + scale (x - minX), figure y = top + scale (maxY - y).
struct Frame {
    double scale = 1, left = 0, top = 0;
    double minX = 0, maxY = 0;
    double width = 0, height = 0;
    FigurePoint at(double x, double y) const {
        return {left + scale * (x - minX), top + scale * (maxY - y)};
    }
};

Frame frame(const std::vector<Draft>& atoms, const std::vector<Vec3>& extraPoints,
            const ViewState& view, double widthPt, double marginX, double marginY) {
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const Draft& d : atoms) {
        const PlanePoint half = outlineHalfExtents(d.outline);
        minX = std::min(minX, d.x - half.x);
        maxX = std::max(maxX, d.x + half.x);
        minY = std::min(minY, d.y - half.y);
        maxY = std::max(maxY, d.y + half.y);
    }
    for (const Vec3& p : extraPoints) {
        const double x = dot(p, view.viewMatrix[0]), y = dot(p, view.viewMatrix[1]);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    Frame f;
    f.width = widthPt;
    if (minX > maxX) {  // nothing shown
        f.height = widthPt / 2;
        return f;
    }
    const double spanX = std::max(maxX - minX, 1e-3), spanY = std::max(maxY - minY, 1e-3);
    const double roomX = std::max(widthPt - 2 * marginX, 1.0);
    const double roomY = std::max(kMaxHeightPerWidth * widthPt - 2 * marginY, 1.0);
    f.scale = std::min(roomX / spanX, roomY / spanY);
    f.minX = minX;
    f.maxY = maxY;
    f.left = (widthPt - f.scale * spanX) / 2;
    f.top = marginY;
    f.height = f.scale * spanY + 2 * marginY;
    return f;
}

// The view-plane outline (y up) in figure units (y down).
PlaneEllipse onFigure(const PlaneEllipse& e, double scale) {
    return {e.xx * scale * scale, -e.xy * scale * scale, e.yy * scale * scale};
}

std::vector<FigurePoint> onFigure(const std::vector<PlanePoint>& points, FigurePoint centre) {
    std::vector<FigurePoint> out;
    out.reserve(points.size());
    for (const PlanePoint& p : points) out.push_back({centre.x + p.x, centre.y - p.y});
    return out;
}

FigureAtom sceneAtom(const Draft& d, const Frame& f, const ViewState& view, ElementColours& colours,
                     const FigureOptions& options) {
    FigureAtom a;
    a.label = d.atom->label;
    a.centre = f.at(d.x, d.y);
    a.depth = d.z;
    a.shape = d.shape;
    a.anisotropic = d.anisotropic;
    a.outline = onFigure(d.outline, f.scale);
    a.colour = options.black ? kBlack : printColour(colours.of(*d.atom));
    if (a.anisotropic) {
        const Vec3 &right = view.viewMatrix[0], &up = view.viewMatrix[1];
        a.outlinePoints = onFigure(
            outlinePoints(projectedOutline(d.adp, right, up, f.scale), kOutlinePoints), a.centre);
        for (const auto& arc : frontPrincipalArcs(d.adp, right, up, f.scale, kOutlinePoints))
            a.arcs.push_back(onFigure(arc, a.centre));
        const auto sectors = frontOctant(d.adp, right, up, f.scale, kQuarterPoints);
        for (size_t n = 0; n < sectors.size(); ++n) a.octant[n] = onFigure(sectors[n], a.centre);
    }
    return a;
}

double reachTowards(const FigureAtom& a, double dx, double dy) {
    return outlineReach(a.outline, dx, dy);
}

void addBonds(const ViewState& view, const std::vector<Draft>& drafts,
              const std::unordered_map<const Atom*, size_t>& index, FigureScene& scene) {
    std::set<std::pair<size_t, size_t>> done;
    for (size_t i = 0; i < drafts.size(); ++i) {
        const Atom& a = *drafts[i].atom;
        for (const Atom* partner : a.bondList) {
            const auto found = index.find(partner);
            if (found == index.end() || !PictureRules::bondDrawn(view, a, *partner)) continue;
            const size_t j = found->second;
            if (!done.insert({std::min(i, j), std::max(i, j)}).second) continue;
            const FigureAtom &from = scene.atoms[i], &to = scene.atoms[j];
            const double dx = to.centre.x - from.centre.x, dy = to.centre.y - from.centre.y;
            const double length = std::hypot(dx, dy);
            if (length <= 0) continue;
            const double ux = dx / length, uy = dy / length;
            const double r1 = reachTowards(from, ux, uy), r2 = reachTowards(to, -ux, -uy);
            if (r1 + r2 >= length) continue;  // seen end on: the outlines hide it
            FigureBond bond;
            bond.from = i;
            bond.to = j;
            bond.start = {from.centre.x + ux * r1, from.centre.y + uy * r1};
            bond.end = {to.centre.x - ux * r2, to.centre.y - uy * r2};
            bond.middle = {(bond.start.x + bond.end.x) / 2, (bond.start.y + bond.end.y) / 2};
            bond.toHydrogen = isHydrogenAtom(a) || isHydrogenAtom(*partner);
            bond.depth = (from.depth + to.depth) / 2;
            scene.bonds.push_back(bond);
        }
    }
}

// The orthogonal coordinates of a fractional point, as an atom there would have them.
Vec3 orthOfFraction(const Structure& s, const std::array<float, 3>& frac) {
    Atom point;
    point.x = frac[0];
    point.y = frac[1];
    point.z = frac[2];
    toViewFrame(s, point);
    return orthOf(point);
}

struct ContactEnds {
    Vec3 from, to;
    bool hydrogenBond;
};

// The shown lines, leaving out those that end on a hidden hydrogen atom, as the screen does.
std::vector<ContactEnds> contactEnds(const Structure& s, const ViewState& view) {
    std::vector<ContactEnds> ends;
    for (const InteractionLine& line : s.interactionLines)
        if (view.showH || !line.withHydrogen)
            ends.push_back(
                {orthOfFraction(s, line.from), orthOfFraction(s, line.to), line.hydrogenBond});
    return ends;
}

// A contact's end cut back to the outline of the figure's atom there, if there is one.
FigurePoint contactEnd(const std::vector<Draft>& drafts, const FigureScene& scene, const Vec3& at,
                       FigurePoint here, FigurePoint other) {
    for (size_t n = 0; n < drafts.size(); ++n) {
        const Vec3& p = drafts[n].orth;
        if (std::abs(p[0] - at[0]) + std::abs(p[1] - at[1]) + std::abs(p[2] - at[2]) > kSamePlace)
            continue;
        const double dx = other.x - here.x, dy = other.y - here.y, d = std::hypot(dx, dy);
        if (d <= 0) return here;
        const double r = std::min(reachTowards(scene.atoms[n], dx / d, dy / d), d / 2);
        return {here.x + dx / d * r, here.y + dy / d * r};
    }
    return here;
}

// [SECTION] labels

// How many atoms lie within `near` of each atom, itself included: the atoms taken in order of x,
// each compared with those less than `near` farther along.
std::vector<int> neighbourCounts(const std::vector<FigureAtom>& atoms, double near) {
    std::vector<size_t> byX(atoms.size());
    for (size_t n = 0; n < byX.size(); ++n) byX[n] = n;
    std::sort(byX.begin(), byX.end(),
              [&](size_t a, size_t b) { return atoms[a].centre.x < atoms[b].centre.x; });
    std::vector<int> counts(atoms.size(), 1);
    for (size_t i = 0; i < byX.size(); ++i) {
        const FigurePoint& p = atoms[byX[i]].centre;
        for (size_t j = i + 1; j < byX.size() && atoms[byX[j]].centre.x - p.x < near; ++j) {
            const FigurePoint& q = atoms[byX[j]].centre;
            if (std::hypot(q.x - p.x, q.y - p.y) < near) {
                ++counts[byX[i]];
                ++counts[byX[j]];
            }
        }
    }
    return counts;
}

std::vector<FigureLabel> placeSceneLabels(const std::vector<Draft>& drafts,
                                          const FigureOptions& options, const LabelFont& font,
                                          FigureScene& scene) {
    LabelField field;
    field.width = scene.width;
    field.height = scene.height;
    field.ascent = scene.ascent;
    field.descent = scene.descent;
    for (const FigureAtom& a : scene.atoms) field.blobs.push_back({a.centre, a.outline});
    for (const FigureBond& b : scene.bonds)
        field.strokes.push_back(
            {b.start, b.end, (b.toHydrogen ? kHydrogenBondWidth : kBondWidth) / 2, b.from, b.to});
    for (const FigureStroke& c : scene.contacts)
        field.strokes.push_back({c.from, c.to, kContactWidth / 2, drafts.size(), drafts.size()});

    // the crowded atoms choose first, the hydrogen atoms after all others
    const std::vector<int> crowds = neighbourCounts(scene.atoms, 4 * options.fontPt);
    std::vector<std::pair<double, size_t>> ranked;
    for (size_t i = 0; i < drafts.size(); ++i) {
        const bool hydrogen = isHydrogenAtom(*drafts[i].atom);
        if (hydrogen && !options.hydrogenLabels) continue;
        ranked.push_back({(hydrogen ? 1e9 : 0) - crowds[i], i});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LabelRequest> requests;
    for (const auto& [rank, i] : ranked)
        requests.push_back({i, font.advance(scene.atoms[i].label)});
    const std::vector<LabelPlace> places = placeLabels(field, requests);
    std::vector<FigureLabel> labels;
    for (size_t n = 0; n < places.size(); ++n) {
        if (!places[n].placed) {
            ++scene.leftOut;
            continue;
        }
        scene.leadLines += places[n].lead;
        labels.push_back({requests[n].blob, scene.atoms[requests[n].blob].label, places[n]});
    }
    return labels;
}

// [SECTION] SVG

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string colourText(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            out += '?';
        else
            out += c;
    }
    return out;
}

std::string pathData(const std::vector<FigurePoint>& points, bool closed) {
    std::string d;
    for (size_t n = 0; n < points.size(); ++n)
        d += (n == 0 ? "M" : " L") + number(points[n].x) + " " + number(points[n].y);
    if (closed) d += " Z";
    return d;
}

std::string svgLine(const char* kind, FigurePoint a, FigurePoint b, Rgb colour, double width,
                    const std::string& extra = "") {
    return "<line class=\"" + std::string(kind) + "\" x1=\"" + number(a.x) + "\" y1=\"" +
           number(a.y) + "\" x2=\"" + number(b.x) + "\" y2=\"" + number(b.y) + "\" stroke=\"" +
           colourText(colour) + "\" stroke-width=\"" + number(width) + "\"" + extra + "/>\n";
}

Rgb octantShade(const FigureScene& scene, const FigureAtom& a) {
    return scene.black ? Rgb{150, 150, 150} : mixedWithWhite(a.colour, 0.45);
}

const char* shapeClass(FigureShape shape) {
    switch (shape) {
        case FigureShape::Ellipsoid:
            return "ellipsoid";
        case FigureShape::Hydrogen:
            return "hydrogen";
        default:
            return "sphere";
    }
}

void svgAtom(std::string& out, const FigureScene& scene, const FigureAtom& a) {
    out += "<g class=\"atom\" data-label=\"" + xmlEscaped(a.label) + "\" data-cx=\"" +
           number(a.centre.x) + "\" data-cy=\"" + number(a.centre.y) + "\">\n";
    const std::string stroke = "\" stroke=\"" + colourText(a.colour) + "\" stroke-width=\"";
    if (!a.anisotropic) {
        out += "<circle class=\"" + std::string(shapeClass(a.shape)) + "\" cx=\"" +
               number(a.centre.x) + "\" cy=\"" + number(a.centre.y) + "\" r=\"" +
               number(std::sqrt(a.outline.xx)) + "\" fill=\"#ffffff" + stroke +
               number(kOutlineWidth) + "\"/>\n";
    } else {
        out += "<path class=\"ellipsoid\" d=\"" + pathData(a.outlinePoints, true) +
               "\" fill=\"#ffffff" + stroke + number(kOutlineWidth) + "\"/>\n";
        for (const auto& sector : a.octant)
            out += "<path class=\"octant\" d=\"" + pathData(sector, true) + "\" fill=\"" +
                   colourText(octantShade(scene, a)) + stroke + number(kArcWidth) + "\"/>\n";
        for (const auto& arc : a.arcs)
            out += "<path class=\"principal\" d=\"" + pathData(arc, false) + "\" fill=\"none" +
                   stroke + number(kArcWidth) + "\"/>\n";
    }
    out += "</g>\n";
}

void svgBond(std::string& out, const FigureScene& scene, const FigureBond& b) {
    const double width = b.toHydrogen ? kHydrogenBondWidth : kBondWidth;
    out += "<g class=\"bond\" data-from=\"" + xmlEscaped(scene.atoms[b.from].label) +
           "\" data-to=\"" + xmlEscaped(scene.atoms[b.to].label) + "\">\n";
    out += svgLine("half", b.start, b.middle, scene.atoms[b.from].colour, width);
    out += svgLine("half", b.middle, b.end, scene.atoms[b.to].colour, width);
    out += "</g>\n";
}

Rgb densityColour(const FigureScene& scene, const FigureDensityLine& d) {
    if (scene.black) return kDensityGrey;
    return printColour(d.positive ? kMeshPositiveColour : kMeshNegativeColour);
}

bool densityDashed(const FigureScene& scene, const FigureDensityLine& d) {
    return scene.black && !d.positive;
}

void svgDensity(std::string& out, const FigureScene& scene, const FigureDensityLine& d) {
    char level[16], density[16];
    const double sign = d.positive ? 1 : -1;
    std::snprintf(level, sizeof level, "%.1f", sign * scene.densityLevel);
    std::snprintf(density, sizeof density, "%.4f", sign * scene.densityLevel * scene.densitySigma);
    out += "<path class=\"density\" data-sign=\"" + std::string(d.positive ? "+" : "-") +
           "\" data-level=\"" + level + "\" data-density=\"" + density + "\" data-map=\"" +
           scene.densityMap + "\" d=\"" + pathData(d.points, d.closed) +
           "\" fill=\"none\" stroke=\"" + colourText(densityColour(scene, d)) +
           "\" stroke-width=\"" + number(kDensityWidth) + "\"" +
           (densityDashed(scene, d) ? " stroke-dasharray=\"1.5 1\"" : "") + "/>\n";
}

// [SECTION] cairo

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void setColour(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// The label font, unhinted, so the text is as wide as the placement measured it.
void useFigureFont(cairo_t* cr, double size) {
    cairo_select_font_face(cr, kFigureFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* font = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(font, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(font, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, font);
    cairo_font_options_destroy(font);
}

LabelFont::LabelFont(double size)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr_(cairo_create(surface_)) {
    useFigureFont(cr_, size);
}

LabelFont::~LabelFont() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

double LabelFont::advance(const std::string& text) const {
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    return extents.x_advance;
}

std::array<double, 2> LabelFont::ascentDescent() const {
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    return {extents.ascent, extents.descent};
}

void tracePoints(cairo_t* cr, const std::vector<FigurePoint>& points, bool closed) {
    if (points.empty()) return;
    cairo_move_to(cr, points[0].x, points[0].y);
    for (const FigurePoint& p : points) cairo_line_to(cr, p.x, p.y);
    if (closed) cairo_close_path(cr);
}

void strokeLine(cairo_t* cr, FigurePoint a, FigurePoint b, Rgb colour, double width) {
    setColour(cr, colour);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_stroke(cr);
}

void cairoAtom(cairo_t* cr, const FigureScene& scene, const FigureAtom& a) {
    if (!a.anisotropic)
        cairo_arc(cr, a.centre.x, a.centre.y, std::sqrt(a.outline.xx), 0, 2 * 3.14159265358979);
    else
        tracePoints(cr, a.outlinePoints, true);
    setColour(cr, kWhite);
    cairo_fill_preserve(cr);
    setColour(cr, a.colour);
    cairo_set_line_width(cr, kOutlineWidth);
    cairo_stroke(cr);
    if (!a.anisotropic) return;
    cairo_set_line_width(cr, kArcWidth);
    for (const auto& sector : a.octant) {
        tracePoints(cr, sector, true);
        setColour(cr, octantShade(scene, a));
        cairo_fill_preserve(cr);
        setColour(cr, a.colour);
        cairo_stroke(cr);
    }
    for (const auto& arc : a.arcs) {
        tracePoints(cr, arc, false);
        cairo_stroke(cr);
    }
}

void cairoDensity(cairo_t* cr, const FigureScene& scene, const FigureDensityLine& d) {
    if (densityDashed(scene, d)) cairo_set_dash(cr, kNegativeDash, 2, 0);
    tracePoints(cr, d.points, d.closed);
    setColour(cr, densityColour(scene, d));
    cairo_set_line_width(cr, kDensityWidth);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

void cairoScene(cairo_t* cr, const FigureScene& scene) {
    setColour(cr, kWhite);
    cairo_paint(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const auto& edge : scene.cellEdges)
        strokeLine(cr, edge[0], edge[1], scene.black ? kBlack : kCellGrey, kCellWidth);
    for (const FigureItem& item : scene.order) {
        if (item.kind == FigureItem::Atom) {
            cairoAtom(cr, scene, scene.atoms[item.index]);
        } else if (item.kind == FigureItem::Bond) {
            const FigureBond& b = scene.bonds[item.index];
            const double width = b.toHydrogen ? kHydrogenBondWidth : kBondWidth;
            strokeLine(cr, b.start, b.middle, scene.atoms[b.from].colour, width);
            strokeLine(cr, b.middle, b.end, scene.atoms[b.to].colour, width);
        } else if (item.kind == FigureItem::Density) {
            cairoDensity(cr, scene, scene.density[item.index]);
        } else {
            const FigureStroke& c = scene.contacts[item.index];
            const double dash[] = {2, 1.5};
            cairo_set_dash(cr, dash, 2, 0);
            strokeLine(cr, c.from, c.to, scene.black ? kBlack : kContactColour, kContactWidth);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
    }
    useFigureFont(cr, scene.fontPt);
    for (const FigureLabel& label : scene.labels) {
        if (label.place.lead)
            strokeLine(cr, label.place.leadFrom, label.place.leadTo, kBlack, kLeadWidth);
        setColour(cr, kBlack);
        cairo_move_to(cr, label.place.at.x, label.place.at.y);
        cairo_show_text(cr, label.text.c_str());
    }
}

bool finish(cairo_t* cr, cairo_surface_t* surface, std::string& reason) {
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) reason = cairo_status_to_string(status);
    return status == CAIRO_STATUS_SUCCESS;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps the configuration cairo's fonts loaded for the life of the process
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

// [SECTION] public

FigureOptions figureOptions(const ViewState& view) {
    FigureOptions o;
    o.widthMm = view.figureWidthMm;
    o.labels = view.showLabels;
    o.hydrogenLabels = view.figureHLabels;
    o.ellipsoids = view.showEllipsoids;
    o.cell = view.showCell;
    o.black = view.figureBlack;
    o.fontPt = view.figureFontPt;
    o.dpi = view.figureDpi;
    return o;
}

FigureScene buildFigureScene(const Structure& s, const ViewState& view,
                             const FigureOptions& options) {
    FigureScene scene;
    scene.fontPt = options.fontPt;
    scene.black = options.black;
    const LabelFont font(options.fontPt);
    const auto [ascent, descent] = font.ascentDescent();
    scene.ascent = ascent;
    scene.descent = descent;
    const std::vector<Draft> atoms = drafts(s, view, options);

    // room for a label beside the outermost atoms
    double marginX = kPlainMargin, marginY = kPlainMargin;
    if (options.labels) {
        double widest = 0;
        for (const Draft& d : atoms)
            if (options.hydrogenLabels || !isHydrogenAtom(*d.atom))
                widest = std::max(widest, font.advance(d.atom->label));
        marginX = std::max(marginX, widest + 3);
        marginY = std::max(marginY, ascent + descent + 3);
    }
    std::vector<Vec3> extra;
    const std::vector<ContactEnds> contacts = contactEnds(s, view);
    for (const ContactEnds& ends : contacts) {
        extra.push_back(ends.from);
        extra.push_back(ends.to);
    }
    if (options.cell)
        for (const Atom& corner : s.cellCorners) extra.push_back(orthOf(corner));
    const std::vector<MeshPolyline> mesh = meshPolylines(densityMesh(s, view));
    for (const MeshPolyline& line : mesh) extra.insert(extra.end(), line.points.begin(), line.points.end());
    const Frame f = frame(atoms, extra, view, options.widthMm * kPointsPerMm, marginX, marginY);
    scene.width = f.width;
    scene.height = f.height;
    scene.scale = f.scale;

    ElementColours colours(s.elements);
    std::unordered_map<const Atom*, size_t> index;
    for (size_t n = 0; n < atoms.size(); ++n) {
        scene.atoms.push_back(sceneAtom(atoms[n], f, view, colours, options));
        index[atoms[n].atom] = n;
    }
    addBonds(view, atoms, index, scene);
    auto figurePoint = [&](const Vec3& p) {
        return f.at(dot(p, view.viewMatrix[0]), dot(p, view.viewMatrix[1]));
    };
    for (const ContactEnds& ends : contacts) {
        const FigurePoint a = figurePoint(ends.from), b = figurePoint(ends.to);
        const double depth =
            (dot(ends.from, view.viewMatrix[2]) + dot(ends.to, view.viewMatrix[2])) / 2;
        scene.contacts.push_back({contactEnd(atoms, scene, ends.from, a, b),
                                  contactEnd(atoms, scene, ends.to, b, a), depth,
                                  ends.hydrogenBond});
    }
    if (options.cell)
        for (const auto& [from, to] : PictureRules::cellEdges())
            scene.cellEdges.push_back(
                {figurePoint(orthOf(s.cellCorners[from])), figurePoint(orthOf(s.cellCorners[to]))});
    if (!mesh.empty()) {
        const DensityMap& map = *view.map.map();
        scene.densityMap = mapKindName(map.kind);
        scene.densityLevel = view.map.level;
        scene.densitySigma = map.sigma;
    }
    for (const MeshPolyline& line : mesh) {
        FigureDensityLine d;
        d.positive = line.positive;
        d.closed = line.closed;
        for (const Vec3& p : line.points) {
            d.points.push_back(figurePoint(p));
            d.depth += dot(p, view.viewMatrix[2]) / static_cast<double>(line.points.size());
        }
        scene.density.push_back(std::move(d));
    }

    std::vector<std::pair<double, FigureItem>> depths;
    for (size_t n = 0; n < scene.atoms.size(); ++n)
        depths.push_back({scene.atoms[n].depth, {FigureItem::Atom, n}});
    for (size_t n = 0; n < scene.bonds.size(); ++n)
        depths.push_back({scene.bonds[n].depth, {FigureItem::Bond, n}});
    for (size_t n = 0; n < scene.contacts.size(); ++n)
        depths.push_back({scene.contacts[n].depth, {FigureItem::Contact, n}});
    for (size_t n = 0; n < scene.density.size(); ++n)
        depths.push_back({scene.density[n].depth, {FigureItem::Density, n}});
    std::stable_sort(depths.begin(), depths.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, item] : depths) scene.order.push_back(item);

    if (options.labels) scene.labels = placeSceneLabels(atoms, options, font, scene);
    return scene;
}

std::string labelNote(const FigureScene& scene) {
    std::string note;
    if (scene.leadLines > 0)
        note += std::to_string(scene.leadLines) +
                (scene.leadLines == 1 ? " label on a lead line" : " labels on lead lines");
    if (scene.leftOut > 0)
        note += (note.empty() ? "" : ", ") + std::to_string(scene.leftOut) +
                (scene.leftOut == 1 ? " label left out" : " labels left out");
    return note.empty() ? "" : " (" + note + ")";
}

Rgb printColour(int colour) {
    return kPrintPalette[static_cast<size_t>(colour & 0x0F)];
}

std::string figureSvg(const FigureScene& scene) {
    const double widthMm = scene.width / kPointsPerMm, heightMm = scene.height / kPointsPerMm;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + number(widthMm) +
           "mm\" height=\"" + number(heightMm) + "mm\" viewBox=\"0 0 " + number(scene.width) + " " +
           number(scene.height) + "\">\n";
    out += "<rect class=\"page\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += "<g stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    for (const auto& edge : scene.cellEdges)
        out += svgLine("cell", edge[0], edge[1], scene.black ? kBlack : kCellGrey, kCellWidth);
    for (const FigureItem& item : scene.order) {
        if (item.kind == FigureItem::Atom) {
            svgAtom(out, scene, scene.atoms[item.index]);
        } else if (item.kind == FigureItem::Bond) {
            svgBond(out, scene, scene.bonds[item.index]);
        } else if (item.kind == FigureItem::Density) {
            svgDensity(out, scene, scene.density[item.index]);
        } else {
            const FigureStroke& c = scene.contacts[item.index];
            out += svgLine(c.hydrogenBond ? "hbond" : "contact", c.from, c.to,
                           scene.black ? kBlack : kContactColour, kContactWidth,
                           " stroke-dasharray=\"2 1.5\"");
        }
    }
    out += "</g>\n<g class=\"labels\" font-family=\"" + std::string(kFigureFontFamily) +
           ", sans-serif\" font-size=\"" + number(scene.fontPt) + "\" fill=\"#000000\">\n";
    for (const FigureLabel& label : scene.labels) {
        if (label.place.lead)
            out += svgLine("lead", label.place.leadFrom, label.place.leadTo, kBlack, kLeadWidth);
        out += "<text class=\"label\" data-label=\"" + xmlEscaped(label.text) + "\" x=\"" +
               number(label.place.at.x) + "\" y=\"" + number(label.place.at.y) + "\">" +
               xmlEscaped(label.text) + "</text>\n";
    }
    out += "</g>\n</svg>\n";
    return out;
}

bool figurePdf(const FigureScene& scene, std::string& bytes, std::string& reason) {
    bytes.clear();
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
        appendBytes, &bytes, std::max(1.0, scene.width), std::max(1.0, scene.height));
    cairo_t* cr = cairo_create(surface);
    cairoScene(cr, scene);
    bool ok = finish(cr, surface, reason);
    cairo_surface_finish(surface);
    if (ok && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        reason = cairo_status_to_string(cairo_surface_status(surface));
        ok = false;
    }
    cairo_surface_destroy(surface);
    return ok;
}

bool figurePng(const FigureScene& scene, int dpi, std::string& bytes, std::string& reason) {
    bytes.clear();
    const double pixelsPerPoint = dpi / 72.0;
    const int width = std::max(1, static_cast<int>(std::lround(scene.width * pixelsPerPoint)));
    const int height = std::max(1, static_cast<int>(std::lround(scene.height * pixelsPerPoint)));
    if (static_cast<double>(width) * height > kMaxPngPixels) {
        reason = "too large for a PNG (" + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels), fewer dpi";
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, pixelsPerPoint, pixelsPerPoint);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairoScene(cr, scene);
    bool ok = finish(cr, surface, reason);
    if (ok) {
        const cairo_status_t status =
            cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
        if (status != CAIRO_STATUS_SUCCESS) {
            reason = cairo_status_to_string(status);
            ok = false;
        }
    }
    cairo_surface_destroy(surface);
    return ok;
}
