// Publication figures: one scene of lines and texts from the model and the view, written as
// SVG by hand (so every bond half stays one <line> and every label one <text>, editable
// afterwards) and as PDF and PNG through cairo.
#include "render/figure_export.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>

#include "render/density_mesh.h"
#include "render/ellipsoid_drawing.h"
#include "render/interaction_drawing.h"
#include "render/projection.h"
#include "render/structure_drawing.h"

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kBondWidth = 1.3;  // in view pixels
constexpr double kCellWidth = 0.7;
constexpr double kCurveWidth = 0.8;
constexpr double kMarkerHalf = 3.0;
constexpr double kLabelSize = 9.0;  // font size in view pixels, about the screen labels
constexpr const char* kFontFamily = "DejaVu Sans";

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

FigurePoint viewPoint(const ProjectedAtom& atom) {
    return {static_cast<double>(atom.viewX), static_cast<double>(atom.viewY)};
}

void addBonds(const Structure& s, const ViewState& view, const ProjectedAtoms& picture,
              FigureScene& scene) {
    AtomImages partners(s, view);
    size_t place = 0;
    for (const Atom& a : s.atoms) {
        const ProjectedAtom& pa = picture.atoms[place++];
        if (!PictureRules::atomShown(view, a)) continue;
        if (PictureRules::marker(view, a)) scene.markers.push_back(viewPoint(pa));
        for (const Atom* partner : a.bondList) {
            const Atom& b = *partner;
            if (!PictureRules::bondDrawn(view, a, b)) continue;
            const ProjectedAtom pb = partners.of(b);
            const double f = PictureRules::splitFraction(a, b);
            FigurePoint from = viewPoint(pa), to = viewPoint(pb);
            FigurePoint middle{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
            scene.bonds.push_back({from, middle, PictureRules::atomColour(view, a, pa.colour)});
            scene.bonds.push_back({middle, to, PictureRules::atomColour(view, b, pb.colour)});
        }
    }
}

// The shown hydrogen bonds and contacts, dashed as on the screen.
void addInteractions(const Structure& s, const ViewState& view, FigureScene& scene) {
    for (const InteractionSegment& line : interactionSegments(s, view))
        scene.curves.push_back({{{static_cast<double>(line.x1), static_cast<double>(line.y1)},
                                 {static_cast<double>(line.x2), static_cast<double>(line.y2)}},
                                kInteractionColour,
                                false,
                                true});
}

// The density map's mesh as the screen shows it, one path a line.
void addDensityMesh(const Structure& s, const ViewState& view, FigureScene& scene) {
    for (const MeshLine& line : densityMesh(s, view))
        scene.curves.push_back({{viewPoint(projectMeshPoint(view, line.from)),
                                 viewPoint(projectMeshPoint(view, line.to))},
                                line.colour,
                                false,
                                false});
}

void addCell(const ProjectedAtoms& picture, FigureScene& scene) {
    const auto& corners = picture.corners;
    for (const auto& [from, to] : PictureRules::cellEdges())
        scene.cellEdges.push_back(
            {viewPoint(corners[from]), viewPoint(corners[to]), PictureRules::kCellColour});
    for (size_t n = 0; n < PictureRules::kLabelledCorners.size(); ++n)
        scene.cellLabels.push_back({viewPoint(corners[PictureRules::kLabelledCorners[n]]),
                                    PictureRules::kCornerTexts[n], PictureRules::kCellLabelColour});
}

// The mono outlines the screen shows, as curves through the same points before rounding.
void addEllipsoids(const Structure& s, const ViewState& view, const ProjectedAtoms& picture,
                   FigureScene& scene) {
    forEachEllipsoid(s, view, [&](size_t place, const Atom& atom, const AtomAdp& adp) {
        const ProjectedAtom& at = picture.atoms[place];
        const FigurePoint centre = viewPoint(at);
        const EllipsoidOutline shape =
            ellipsoidOutline(atom, adp, view.viewMatrix[0], view.viewMatrix[1], view.scale);
        if (shape.npd) {
            constexpr double h = kNpdCrossHalf;
            scene.curves.push_back(
                {{{centre.x - h, centre.y - h}, {centre.x + h, centre.y + h}}, kNpdColour});
            scene.curves.push_back(
                {{{centre.x - h, centre.y + h}, {centre.x + h, centre.y - h}}, kNpdColour});
        }
        for (int n = 0; n < shape.count; ++n) {
            FigureCurve curve{{}, at.colour, true};
            for (const PixelOffset& p : shape.ellipses[static_cast<size_t>(n)])
                curve.points.push_back({centre.x + p.x, centre.y - p.y});
            scene.curves.push_back(std::move(curve));
        }
    });
}

std::string colourText(int colour) {
    Rgb c = printColour(colour);
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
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

void svgLine(std::string& out, const char* kind, const FigureLine& line, double width) {
    out += "<line class=\"" + std::string(kind) + "\" x1=\"" + number(line.from.x) + "\" y1=\"" +
           number(line.from.y) + "\" x2=\"" + number(line.to.x) + "\" y2=\"" + number(line.to.y) +
           "\" stroke=\"" + colourText(line.colour) + "\" stroke-width=\"" + number(width) +
           "\"/>\n";
}

void svgText(std::string& out, const char* kind, const FigureText& text) {
    out += "<text class=\"" + std::string(kind) + "\" x=\"" + number(text.at.x) + "\" y=\"" +
           number(text.at.y) + "\" fill=\"" + colourText(text.colour) + "\">" +
           xmlEscaped(text.text) + "</text>\n";
}

void svgCurve(std::string& out, const FigureCurve& curve) {
    if (curve.points.empty()) return;
    std::string d;
    for (size_t n = 0; n < curve.points.size(); ++n)
        d += (n == 0 ? "M" : " L") + number(curve.points[n].x) + " " + number(curve.points[n].y);
    if (curve.closed) d += " Z";
    out += "<path class=\"curve\" d=\"" + d + "\" fill=\"none\" stroke=\"" +
           colourText(curve.colour) + "\" stroke-width=\"" + number(kCurveWidth) + "\"" +
           (curve.dashed ? " stroke-dasharray=\"3 2\"" : "") + "/>\n";
}

// cairo hands the PDF over in pieces.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void cairoColour(cairo_t* cr, int colour) {
    Rgb c = printColour(colour);
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void cairoLines(cairo_t* cr, const std::vector<FigureLine>& lines, double width) {
    cairo_set_line_width(cr, width);
    for (const FigureLine& line : lines) {
        cairoColour(cr, line.colour);
        cairo_move_to(cr, line.from.x, line.from.y);
        cairo_line_to(cr, line.to.x, line.to.y);
        cairo_stroke(cr);
    }
}

void cairoTexts(cairo_t* cr, const std::vector<FigureText>& texts) {
    for (const FigureText& text : texts) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.text.c_str(), &extents);
        cairoColour(cr, text.colour);
        cairo_move_to(cr, text.at.x - extents.x_bearing - extents.width / 2,
                      text.at.y - extents.y_bearing - extents.height / 2);
        cairo_show_text(cr, text.text.c_str());
    }
}

void cairoScene(cairo_t* cr, const FigureScene& scene) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_rectangle(cr, 0, 0, scene.width, scene.height);
    cairo_clip(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairoLines(cr, scene.cellEdges, kCellWidth);
    cairoLines(cr, scene.bonds, kBondWidth);
    for (const FigureCurve& curve : scene.curves) {
        if (curve.points.empty()) continue;
        cairoColour(cr, curve.colour);
        cairo_set_line_width(cr, kCurveWidth);
        const double dash[] = {3, 2};
        cairo_set_dash(cr, dash, curve.dashed ? 2 : 0, 0);
        cairo_move_to(cr, curve.points[0].x, curve.points[0].y);
        for (const FigurePoint& p : curve.points) cairo_line_to(cr, p.x, p.y);
        if (curve.closed) cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_set_line_width(cr, kCellWidth);
    for (const FigurePoint& p : scene.markers) {
        cairoColour(cr, 7);
        cairo_move_to(cr, p.x - kMarkerHalf, p.y);
        cairo_line_to(cr, p.x + kMarkerHalf, p.y);
        cairo_move_to(cr, p.x, p.y - kMarkerHalf);
        cairo_line_to(cr, p.x, p.y + kMarkerHalf);
        cairo_stroke(cr);
    }
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kLabelSize);
    cairoTexts(cr, scene.cellLabels);
    cairoTexts(cr, scene.labels);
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

FigureScene buildFigureScene(const Structure& s, const ViewState& view, ProjectedAtoms& picture,
                             double width, double height) {
    FigureScene scene;
    scene.width = width;
    scene.height = height;
    projectStructure(s, view, picture);
    addBonds(s, view, picture, scene);
    addInteractions(s, view, scene);
    addDensityMesh(s, view, scene);
    if (view.showCell) addCell(picture, scene);
    if (view.showEllipsoids) addEllipsoids(s, view, picture, scene);
    if (view.showLabels) {
        size_t place = 0;
        for (const Atom& atom : s.atoms) {
            const ProjectedAtom& at = picture.atoms[place++];
            if (PictureRules::atomShown(view, atom))
                scene.labels.push_back(
                    {viewPoint(at), atom.label, PictureRules::labelColour(view, atom, at.colour)});
        }
    }
    return scene;
}

Rgb printColour(int colour) {
    return kPrintPalette[static_cast<size_t>(colour & 0x0F)];
}

std::string figureSvg(const FigureScene& scene, double widthMm) {
    const double heightMm = scene.width > 0 ? widthMm * scene.height / scene.width : widthMm;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + number(widthMm) +
           "mm\" height=\"" + number(heightMm) + "mm\" viewBox=\"0 0 " + number(scene.width) + " " +
           number(scene.height) + "\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += "<g stroke-linecap=\"round\">\n";
    for (const FigureLine& line : scene.cellEdges) svgLine(out, "cell", line, kCellWidth);
    for (const FigureLine& line : scene.bonds) svgLine(out, "bond", line, kBondWidth);
    for (const FigureCurve& curve : scene.curves) svgCurve(out, curve);
    for (const FigurePoint& p : scene.markers)
        out += "<path class=\"marker\" d=\"M" + number(p.x - kMarkerHalf) + " " + number(p.y) +
               " h" + number(2 * kMarkerHalf) + " M" + number(p.x) + " " +
               number(p.y - kMarkerHalf) + " v" + number(2 * kMarkerHalf) + "\" stroke=\"" +
               colourText(7) + "\" stroke-width=\"" + number(kCellWidth) + "\"/>\n";
    out += "</g>\n<g font-family=\"" + std::string(kFontFamily) + ", sans-serif\" font-size=\"" +
           number(kLabelSize) + "\" text-anchor=\"middle\" dominant-baseline=\"central\">\n";
    for (const FigureText& text : scene.cellLabels) svgText(out, "axis", text);
    for (const FigureText& text : scene.labels) svgText(out, "label", text);
    out += "</g>\n</svg>\n";
    return out;
}

bool figurePdf(const FigureScene& scene, double widthMm, std::string& bytes, std::string& reason) {
    bytes.clear();
    const double widthPt = widthMm * kPointsPerMm;
    const double scale = scene.width > 0 ? widthPt / scene.width : 1;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
        appendBytes, &bytes, widthPt, std::max(1.0, scene.height * scale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairoScene(cr, scene);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) reason = cairo_status_to_string(status);
    return status == CAIRO_STATUS_SUCCESS;
}

bool screenPng(const Framebuffer& fb, int factor, std::string& bytes, std::string& reason) {
    bytes.clear();
    const int width = fb.width * factor, height = fb.height * factor;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; data && y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            uint8_t index = fb.pixels[static_cast<size_t>((y / factor) * fb.width + x / factor)];
            Rgb c = displayColour(fb, index);
            row[x] = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
        }
    }
    cairo_surface_mark_dirty(surface);
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) reason = cairo_status_to_string(status);
    return status == CAIRO_STATUS_SUCCESS;
}
