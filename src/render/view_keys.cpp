// The view keys: rotation by the cursor and page keys, scale, pan, fit, display switches,
// and the wheel and drag of the pointer.
#include "render/view_keys.h"

#include <algorithm>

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

void setTurn(ProgramState& ps, double& angle, double step, uint8_t axis) {
    angle = step;
    ps.pendingAxis = axis;
}

void scaleUp(ProgramState& ps) {
    if (ps.scale < kMaxScale) ps.scale += kScaleStep;
}

void scaleDown(ProgramState& ps) {
    // Stops above 3, so from the even values the lowest reached is 2.
    if (ps.scale > 3) ps.scale -= kScaleStep;
}

// Wheel notches act as + and -; a drag turns about the screen axes, as the cursor keys do,
// or with Shift moves the picture with the hand. The second turn is left pending for the
// drawing, like a key's.
void pointerView(ProgramState& ps, Device& dev) {
    for (int n = takeWheel(dev); n != 0; n += n > 0 ? -1 : 1) n > 0 ? scaleUp(ps) : scaleDown(ps);
    const DragStep drag = takeDrag(dev);
    if (drag.shift) {
        ps.offsetX = std::clamp(ps.offsetX + drag.deviceX, -kOffsetLimit, kOffsetLimit);
        ps.offsetY = std::clamp(ps.offsetY + drag.deviceY, -kOffsetLimit, kOffsetLimit);
        return;
    }
    if (drag.windowX != 0) {
        setTurn(ps, ps.stepAngleY, kDragDegreesPerPixel * drag.windowX, 2);
        if (drag.windowY != 0) applyPendingRotation(ps);
    }
    if (drag.windowY != 0) setTurn(ps, ps.stepAngleX, kDragDegreesPerPixel * drag.windowY, 1);
}

// The change one view key makes.
void changeView(ProgramState& ps, Device& dev, uint8_t key) {
    const double step = ps.rotationStep;
    switch (key) {
        case kKeyUp:
            setTurn(ps, ps.stepAngleX, step, 1);
            break;
        case kKeyDown:
            setTurn(ps, ps.stepAngleX, -step, 1);
            break;
        case kKeyLeft:
            setTurn(ps, ps.stepAngleY, step, 2);
            break;
        case kKeyRight:
            setTurn(ps, ps.stepAngleY, -step, 2);
            break;
        case kKeyPageUp:
            setTurn(ps, ps.stepAngleZ, step, 3);
            break;
        case kKeyPageDown:
            setTurn(ps, ps.stepAngleZ, -step, 3);
            break;
        case '+':
            scaleUp(ps);
            break;
        case '-':
            scaleDown(ps);
            break;
        case 'F':
            fitViewToAtoms(ps);
            break;
        case kKeyPointerView:
            pointerView(ps, dev);
            break;
        case '8':
            if (ps.offsetY > -kOffsetLimit) ps.offsetY -= kOffsetStep;
            break;
        case '2':
            if (ps.offsetY < kOffsetLimit) ps.offsetY += kOffsetStep;
            break;
        case '4':
            if (ps.offsetX > -kOffsetLimit) ps.offsetX -= kOffsetStep;
            break;
        case '6':
            if (ps.offsetX < kOffsetLimit) ps.offsetX += kOffsetStep;
            break;
        case '5':
            ps.offsetX = 0;
            ps.offsetY = 0;
            break;
        case 'C':
            ps.showCell = !ps.showCell;
            break;
        case 'E':
            ps.showEllipsoids = !ps.showEllipsoids;
            break;
        case 'H':
            ps.showH = !ps.showH;
            break;
        case 'L':
            ps.showLabels = !ps.showLabels;
            break;
        case 'Q':
            ps.showQ = !ps.showQ;
            break;
        case 'S':
            ps.stereo = !ps.stereo;
            break;
        default:
            break;
    }
}

}  // namespace

void showEllipsoidStatus(const ProgramState& ps, Ui& ui) {
    constexpr int kNpdColour = 12;
    showMessage(ui, 1, kNpdColour, ps.showEllipsoids ? npdText(ps) : "");
}

bool isViewKey(uint8_t key) {
    switch (key) {
        case '+':
        case '-':
        case '2':
        case '4':
        case '5':
        case '6':
        case '8':
        case 'C':
        case 'E':
        case 'H':
        case 'L':
        case 'Q':
        case 'S':
        case 'F':
        case kKeyPointerView:
        case kKeyDrop:
        case kKeyUp:
        case kKeyPageUp:
        case kKeyLeft:
        case kKeyRight:
        case kKeyDown:
        case kKeyPageDown:
            return true;
        default:
            return false;
    }
}

void handleViewKey(ProgramState& ps, Ui& ui, uint8_t key) {
    if (key == kKeyDrop) {
        // Files open from the main menu only.
        while (takeDrop(*ui.dev)) refuseGesture(ui);
        return;
    }
    if (!ps.structureLoaded) {
        if (key == kKeyPointerView) pointerView(ps, *ui.dev);  // taken, so it does not linger
        return;
    }
    // A key held down must not queue up redraws.
    flushKeyboard(ui);
    ps.pendingAxis = 0;
    drawStructure(ps, ui, 0);

    changeView(ps, *ui.dev, key);
    drawStructure(ps, ui, ps.drawColour);
    if (key == 'E') showEllipsoidStatus(ps, ui);

    // A sub-menu's buttons occupy slot 12 while it is open; only the main menu's is renamed.
    if (key == 'S' && ps.mainMenuShown) {
        defineStereoButton(ui, ps.stereo);
        drawButton(ui, kStereoButton);
    }
}

std::string stereoCaption(bool stereo) {
    return padded(stereo ? "Mono" : "Stereo");
}

void defineStereoButton(Ui& ui, bool stereo) {
    defineButton(ui, kStereoButton, stereoCaption(stereo), 760, 630, 998, 660, 3, 0);
}

void useViewKeys(Menu& menu, ProgramState& ps, Ui& ui) {
    menu.sharedKeys = [&ps, &ui](uint8_t key) {
        ps.stepAngleX = ps.stepAngleY = ps.stepAngleZ = 0;
        if (isUndoKey(key)) {
            handleUndoKey(ps, ui, key);
            return true;
        }
        if (!isViewKey(key)) return false;
        handleViewKey(ps, ui, key);
        return true;
    };
}
