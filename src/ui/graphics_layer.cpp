// Drawing in world coordinates over the graphics device, and the layer's remembered settings.
#include "ui/graphics_layer.h"

#include <cmath>

#include "ui/input.h"

namespace {

// Converts world coordinates to device pixels and passes the drawing calls on to the graphics
// device in `ui.gfx`. The conversions scale by the current mode's largest column and row, so they
// need an open device. Font, character size and write mode are also remembered in `ui`, because
// the device takes font, direction and size in one call and a layout change has to repeat them.
// `saveGraphicsState` and `restoreGraphicsState` bracket a job that changes these settings.
constexpr size_t kMaxTextLength = 255;

// Nearest integer, ties to the even neighbour (the default rounding mode).
int roundEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

}  // namespace

// With a largest column of 639, x = 500 gives 319.5, which rounds to the even 320.
int worldToColumn(const Ui& ui, int x) {
    return roundEven(x / 1000.0 * gfxMaxX(ui.gfx));
}

// Rows grow downwards while y grows upwards, hence the subtraction: y = 1000 is row 0 and y = 0
// the last row.
int worldToRow(const Ui& ui, int y) {
    return roundEven((1000 - y) / 1000.0 * gfxMaxY(ui.gfx));
}

// Not an exact inverse: with a largest column of 639, x = 500 goes to column 320, which comes back
// as 501.
int columnToWorld(const Ui& ui, int px) {
    return roundEven(px * 1000.0 / gfxMaxX(ui.gfx));
}

int rowToWorld(const Ui& ui, int py) {
    return roundEven(1000 - py * 1000.0 / gfxMaxY(ui.gfx));
}

void registerLinkedGraphics(Ui& ui) {
    // The display drivers are part of the device; only the stroked fonts need registering.
    gfxRegisterFont(ui.gfx, StrokeFontId::Triplex);
    // Only the small font's number is kept, for labels.
    ui.labelFont = gfxRegisterFont(ui.gfx, StrokeFontId::Small);
    gfxRegisterFont(ui.gfx, StrokeFontId::SansSerif);
    ui.currentFont = 0;
    ui.currentCharSize = 0;
    ui.defaultFont = 0;
    ui.graphicsRegistered = true;
}

bool openGraphics(Ui& ui, Adapter adapter, std::string& error) {
    ui.currentFont = 0;
    ui.currentCharSize = 0;
    gfxOpen(ui.gfx, adapter);
    const GfxResult result = gfxResult(ui.gfx);
    // On failure the remembered font and size are already 0, but the screen, write mode and
    // pointer range are untouched.
    if (result != GfxResult::Ok || !ui.gfx.open) {
        error = std::string(gfxErrorText(result));
        return false;
    }
    attachScreen(*ui.dev, &ui.gfx.fb);
    consoleHome(*ui.dev);
    setWriteMode(ui, 0);
    // The pointer range is computed from the mode's size, so it can only be set once the device is
    // open.
    if (ui.mousePresent) confineMouse(ui, 0, 0, 1000, 1000);
    setTextLayout(ui, 0, 0, 1);
    return true;
}

void closeGraphics(Ui& ui) {
    gfxClose(ui.gfx);
}

// Sends the remembered font and size again with the new direction, so a caller changes the layout
// without knowing the font.
void setTextLayout(Ui& ui, int direction, int horizontal, int vertical) {
    gfxSetTextStyle(ui.gfx, ui.currentFont, static_cast<TextDirection>(direction),
                    ui.currentCharSize);
    gfxSetTextJustify(ui.gfx, static_cast<HorizontalJustify>(horizontal),
                      static_cast<VerticalJustify>(vertical));
}

void setTextFont(Ui& ui, int font, int direction, int size) {
    gfxSetTextStyle(ui.gfx, font, static_cast<TextDirection>(direction), size);
    ui.currentFont = font;
    ui.currentCharSize = size;
}

// Keeps the direction the device has now; does nothing until `registerLinkedGraphics` has run.
void setTextFontSize(Ui& ui, int font, int size) {
    if (!ui.graphicsRegistered) return;
    setTextFont(ui, font, static_cast<int>(ui.gfx.text.direction), size);
}

void setWriteMode(Ui& ui, int mode) {
    gfxSetWriteMode(ui.gfx, static_cast<WriteMode>(mode));
    ui.currentWriteMode = static_cast<uint8_t>(mode);
}

// With a largest colour of 1, colour 7 becomes 1 and 0 stays 0; mapping a result again changes
// nothing, so a saved colour can go through `setPenColour` on restore.
int penColour(const Ui& ui, int colour) {
    return gfxMaxColour(ui.gfx) > 1 ? colour : colour != 0 ? 1 : 0;
}

void setPenColour(Ui& ui, int colour) {
    gfxSetColour(ui.gfx, penColour(ui, colour));
}

GraphicsState saveGraphicsState(const Ui& ui) {
    const GraphicsDevice& g = ui.gfx;
    GraphicsState s;
    s.font = static_cast<int16_t>(g.text.font);
    s.direction = static_cast<int16_t>(g.text.direction);
    s.charSize = static_cast<int16_t>(g.text.charSize);
    s.horizontal = static_cast<int16_t>(g.text.horizontal);
    s.vertical = static_cast<int16_t>(g.text.vertical);
    s.left = static_cast<int16_t>(g.viewport.left);
    s.top = static_cast<int16_t>(g.viewport.top);
    s.right = static_cast<int16_t>(g.viewport.right);
    s.bottom = static_cast<int16_t>(g.viewport.bottom);
    s.clip = g.viewport.clip;
    s.lineStyle = static_cast<int16_t>(g.line.style);
    // A pattern of 0xFFFF is held here as -1; the cast to `uint16_t` on restore gives 0xFFFF back.
    s.linePattern = static_cast<int16_t>(g.line.pattern);
    s.lineThickness = static_cast<int16_t>(g.line.thickness);
    s.colour = g.colour;
    s.writeMode = ui.currentWriteMode;
    return s;
}

// Leaves `currentFont` and `currentCharSize` as they are, so the next `setTextLayout` selects
// those and not the font restored here.
void restoreGraphicsState(Ui& ui, const GraphicsState& s) {
    GraphicsDevice& g = ui.gfx;
    gfxSetTextJustify(g, static_cast<HorizontalJustify>(s.horizontal),
                      static_cast<VerticalJustify>(s.vertical));
    gfxSetTextStyle(g, s.font, static_cast<TextDirection>(s.direction), s.charSize);
    gfxSetViewport(g, s.left, s.top, s.right, s.bottom, s.clip);
    gfxSetLineStyle(g, static_cast<LineStyle>(s.lineStyle), static_cast<uint16_t>(s.linePattern),
                    s.lineThickness);
    setPenColour(ui, s.colour);
    setWriteMode(ui, s.writeMode);
}

void drawText(Ui& ui, int x, int y, std::string_view text) {
    gfxOutTextXY(ui.gfx, worldToColumn(ui, x), worldToRow(ui, y), text.substr(0, kMaxTextLength));
}

// The world top y2 becomes the smaller row, so it is passed as the device's top edge.
void setViewport(Ui& ui, int x1, int y1, int x2, int y2) {
    gfxSetViewport(ui.gfx, worldToColumn(ui, x1), worldToRow(ui, y2), worldToColumn(ui, x2),
                   worldToRow(ui, y1), true);
}

void clearViewport(Ui& ui) {
    gfxClearViewport(ui.gfx);
}

void drawLine(Ui& ui, int x1, int y1, int x2, int y2) {
    gfxLine(ui.gfx, worldToColumn(ui, x1), worldToRow(ui, y1), worldToColumn(ui, x2),
            worldToRow(ui, y2));
}

void drawBox(Ui& ui, int x1, int y1, int x2, int y2) {
    gfxRectangle(ui.gfx, worldToColumn(ui, x1), worldToRow(ui, y1), worldToColumn(ui, x2),
                 worldToRow(ui, y2));
}

// The y limits change places so that the smaller row comes first: with a largest row of 479, y 780
// to 870 becomes rows 62 to 105.
void confineMouse(Ui& ui, int x1, int y1, int x2, int y2) {
    setMouseXRange(ui, worldToColumn(ui, x1), worldToColumn(ui, x2));
    setMouseYRange(ui, worldToRow(ui, y2), worldToRow(ui, y1));
}

void getMousePosition(Ui& ui, int& x, int& y) {
    int buttons = 0, px = 0, py = 0;
    readMouse(ui, buttons, px, py);
    x = columnToWorld(ui, px);
    y = rowToWorld(ui, py);
}

// The viewport in force before the call is not brought back; a caller drawing in its own must set
// it again.
void clearArea(Ui& ui, int x1, int y1, int x2, int y2) {
    setViewport(ui, x1, y1, x2, y2);
    clearViewport(ui);
    setViewport(ui, 0, 0, 1000, 1000);
}
