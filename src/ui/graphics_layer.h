// Drawing in world coordinates (0..1000 both ways, y upwards) over the graphics device:
// conversions, viewports, lines, boxes and text, the remembered text settings, and saving and
// restoring the whole drawing state around self-contained drawing jobs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/ui.h"

struct GraphicsState {
    int16_t font = 0;
    int16_t direction = 0;  // 0 horizontal, 1 vertical
    int16_t charSize = 0;
    int16_t horizontal = 0;                            // 0 left, 1 centre, 2 right
    int16_t vertical = 0;                              // 0 bottom, 1 centre, 2 top
    int16_t left = 0, top = 0, right = 0, bottom = 0;  // device pixels
    bool clip = true;
    int16_t lineStyle = 0, linePattern = 0, lineThickness = 1;
    uint8_t colour = 0;
    uint8_t writeMode = 0;  // 0 copy, 1 exclusive-or
    bool operator==(const GraphicsState&) const = default;
};

// World to device pixels and back (ties to even); maxX/maxY of the current mode.
int worldToColumn(const Ui& ui, int x);
int worldToRow(const Ui& ui, int y);
int columnToWorld(const Ui& ui, int px);
int rowToWorld(const Ui& ui, int py);

// Registers the stroked fonts (the small one becomes labelFont); fonts 0.
void registerLinkedGraphics(Ui& ui);
// Enters graphics mode on the adapter and makes its screen the device's picture. False with
// the message text when it cannot.
bool openGraphics(Ui& ui, Adapter adapter, std::string& error);
void closeGraphics(Ui& ui);

void setTextLayout(Ui& ui, int direction, int horizontal, int vertical);
void setTextFont(Ui& ui, int font, int direction, int size);
void setTextFontSize(Ui& ui, int font, int size);
void setWriteMode(Ui& ui, int mode);
void setPenColour(Ui& ui, int colour);
// The colour setPenColour gives the device: on the two-colour screen 1 for any colour but 0.
int penColour(const Ui& ui, int colour);
GraphicsState saveGraphicsState(const Ui& ui);
void restoreGraphicsState(Ui& ui, const GraphicsState& state);

void drawText(Ui& ui, int x, int y, std::string_view text);
// x1 left, y1 bottom, x2 right, y2 top; clipping on.
void setViewport(Ui& ui, int x1, int y1, int x2, int y2);
void clearViewport(Ui& ui);
// Clears the world rectangle (x1 left, y1 bottom, x2 right, y2 top) and returns to the
// full-screen viewport.
void clearArea(Ui& ui, int x1, int y1, int x2, int y2);
void drawLine(Ui& ui, int x1, int y1, int x2, int y2);
void drawBox(Ui& ui, int x1, int y1, int x2, int y2);
void confineMouse(Ui& ui, int x1, int y1, int x2, int y2);
void getMousePosition(Ui& ui, int& x, int& y);
