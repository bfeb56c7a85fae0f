// The view keys as one table of key and change: rotation by the cursor and page keys, scale,
// pan, fit, display switches, and the wheel and drag of the pointer.
#include "render/view_keys.h"

#include <algorithm>

#include "base/text_format.h"
#include "render/density_mesh.h"
#include "render/ellipsoid_drawing.h"
#include "render/projection.h"
#include "render/structure_drawing.h"
#include "render/undo_keys.h"
#include "render/view_fit.h"
#include "ui/buttons.h"
#include "ui/input.h"
#include "ui/status_line.h"

namespace {

constexpr uint8_t kScaleStep = 2;
constexpr int32_t kOffsetStep = 10;
// A drag with the middle button turns by this much per window pixel.
constexpr double kDragDegreesPerPixel = 0.5;

void scaleUp(ViewState& view) {
    if (view.scale < kMaxScale) view.scale += kScaleStep;
}

void scaleDown(ViewState& view) {
    // Stops above 3, so from the even values the lowest reached is 2.
    if (view.scale > 3) view.scale -= kScaleStep;
}

// Wheel notches act as + and -; a drag turns about the screen axes, as the cursor keys do
// (across first, then up and down), or with Shift moves the picture with the hand. Without a
// structure the gestures are taken and the view is not turned.
void pointerView(ViewState& view, Device& dev, bool turns) {
    for (int n = takeWheel(dev); n != 0; n += n > 0 ? -1 : 1)
        n > 0 ? scaleUp(view) : scaleDown(view);
    const DragStep drag = takeDrag(dev);
    if (drag.shift) {
        view.offsetX = std::clamp(view.offsetX + drag.deviceX, -kOffsetLimit, kOffsetLimit);
        view.offsetY = std::clamp(view.offsetY + drag.deviceY, -kOffsetLimit, kOffsetLimit);
        return;
    }
    if (!turns) return;
    if (drag.windowX != 0) turnView(view, 2, kDragDegreesPerPixel * drag.windowX);
    if (drag.windowY != 0) turnView(view, 1, kDragDegreesPerPixel * drag.windowY);
}

// The rows' changes. Turns go by the rotation step about screen axis 1 (x), 2 (y) or 3 (z).
template <int axis, int sign>
void turn(const Structure&, ViewState& view, Device&) {
    turnView(view, axis, sign * view.rotationStep);
}
// The offsets move by a step while they are inside the limits.
template <int32_t ViewState::*offset, int sign>
void move(const Structure&, ViewState& view, Device&) {
    int32_t& value = view.*offset;
    if (sign < 0 ? value > -kOffsetLimit : value < kOffsetLimit) value += sign * kOffsetStep;
}
template <bool ViewState::*option>
void toggle(const Structure&, ViewState& view, Device&) {
    view.*option = !(view.*option);
}
void larger(const Structure&, ViewState& view, Device&) {
    scaleUp(view);
}
void smaller(const Structure&, ViewState& view, Device&) {
    scaleDown(view);
}
void fit(const Structure& s, ViewState& view, Device&) {
    fitViewToAtoms(s, view);
}
void centre(const Structure&, ViewState& view, Device&) {
    view.offsetX = 0;
    view.offsetY = 0;
}
// The density map: shown or hidden, its level by half a σ, the next of its three kinds.
void toggleMap(const Structure&, ViewState& view, Device&) {
    view.map.shown = !view.map.shown;
}
template <int sign>
void mapLevel(const Structure&, ViewState& view, Device&) {
    view.map.level = std::max(kLowestMapLevel, view.map.level + sign * kMapLevelStep);
}
void nextMap(const Structure&, ViewState& view, Device&) {
    view.map.kind = static_cast<MapKind>((static_cast<int>(view.map.kind) + 1) % 3);
}
void pointer(const Structure& s, ViewState& view, Device& dev) {
    pointerView(view, dev, s.structureLoaded);
}

constexpr ViewKey kViewKeys[] = {
    {kKeyUp, turn<1, 1>},
    {kKeyDown, turn<1, -1>},
    {kKeyLeft, turn<2, 1>},
    {kKeyRight, turn<2, -1>},
    {kKeyPageUp, turn<3, 1>},
    {kKeyPageDown, turn<3, -1>},
    {'+', larger},
    {'-', smaller},
    {'F', fit},
    {kKeyPointerView, pointer},
    {'8', move<&ViewState::offsetY, -1>},
    {'2', move<&ViewState::offsetY, 1>},
    {'4', move<&ViewState::offsetX, -1>},
    {'6', move<&ViewState::offsetX, 1>},
    {'5', centre},
    {'C', toggle<&ViewState::showCell>},
    {'E', toggle<&ViewState::showEllipsoids>},
    {'H', toggle<&ViewState::showH>},
    {'L', toggle<&ViewState::showLabels>},
    {'Q', toggle<&ViewState::showQ>},
    {'S', toggle<&ViewState::stereo>},
    {'M', toggleMap},
    {']', mapLevel<1>},
    {'[', mapLevel<-1>},
    {'N', nextMap},
};

}  // namespace

const ViewKey* findViewKey(uint8_t key) {
    for (const ViewKey& row : kViewKeys)
        if (row.key == key) return &row;
    return nullptr;
}

void showEllipsoidStatus(const Structure& s, const ViewState& view, ProjectedAtoms& picture,
                         Ui& ui) {
    constexpr int kNpdColour = 12;
    showMessage(ui, 1, kNpdColour, view.showEllipsoids ? npdText(s, view, picture) : "");
}

std::string mapStatusText(const MapView& map) {
    if (!map.map()) return "No map";
    const char* names[] = {"Fo-Fc", "2Fo-Fc", "Fo"};
    std::string text = names[static_cast<int>(map.kind)];
    constexpr char kPlusMinus = '\xf1';  // ± in the code page
    text += map.kind == MapKind::FoFc ? std::string(" ") + kPlusMinus : std::string(" +");
    text += formatFixed(map.level, 1) + kSmallSigma;
    return map.shown ? text : text + " off";
}

void showMapStatus(const ViewState& view, Ui& ui) {
    showMessage(ui, kMapStatusLine, kMeshPositiveColour, mapStatusText(view.map));
}

bool isViewKey(uint8_t key) {
    return key == kKeyDrop || findViewKey(key) != nullptr;
}

void handleViewKey(const ShownStructure& shown, Ui& ui, uint8_t key) {
    if (key == kKeyDrop) {
        // Files open from the main menu only.
        while (takeDrop(*ui.dev)) refuseGesture(ui);
        return;
    }
    const ViewKey* row = findViewKey(key);
    if (!row) return;
    const Structure& s = shown.structure;
    ViewState& view = shown.view;
    if (!s.structureLoaded) {
        if (key == kKeyPointerView) row->change(s, view, *ui.dev);  // taken, so it does not linger
        return;
    }
    // A key held down must not queue up redraws.
    flushKeyboard(ui);
    drawStructure(s, view, shown.picture, ui, 0);

    row->change(s, view, *ui.dev);  // the view alone: the structure is as the erase found it
    redrawStructure(s, view, shown.picture, ui, view.drawColour);
    if (key == 'E') showEllipsoidStatus(s, view, shown.picture, ui);
    if (key == 'M' || key == ']' || key == '[' || key == 'N') showMapStatus(view, ui);

    // A sub-menu's buttons occupy slot 12 while it is open; only the main menu's is renamed.
    if (key == 'S' && shown.mainMenuShown) {
        defineStereoButton(ui, view.stereo);
        drawButton(ui, kStereoButton);
    }
}

std::string stereoCaption(bool stereo) {
    return padded(stereo ? "Mono" : "Stereo");
}

void defineStereoButton(Ui& ui, bool stereo) {
    defineButton(ui, kStereoButton, stereoCaption(stereo), 760, 630, 998, 660, 3, 0);
}

void useViewKeys(Menu& menu, const ShownStructure& shown, Ui& ui) {
    menu.sharedKeys = [shown, &ui](uint8_t key) {
        if (isUndoKey(key)) {
            handleUndoKey(shown, ui, key);
            return true;
        }
        if (!isViewKey(key)) return false;
        handleViewKey(shown, ui, key);
        return true;
    };
}
