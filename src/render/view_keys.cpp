// The view keys: rotation by the cursor and page keys, scale, pan, display switches.
#include "render/view_keys.h"

#include "render/undo_keys.h"

#include "render/structure_drawing.h"
#include "ui/buttons.h"
#include "ui/input.h"
#include "shell/status_line.h"
#include "render/ellipsoid_drawing.h"

namespace {

constexpr uint8_t kMaxScale = 60;
constexpr uint8_t kScaleStep = 2;
constexpr int32_t kOffsetLimit = 800;
constexpr int32_t kOffsetStep = 10;

// The main menu's mono/stereo button offers the mode not shown.
constexpr int kStereoButton = 12;
constexpr const char* kMonoCaption = "Mono               ";
constexpr const char* kStereoCaption = "Stereo             ";

void setTurn(ProgramState& ps, double& angle, double step, uint8_t axis) {
    angle = step;
    ps.pendingAxis = axis;
}

// Status line 1 names the atoms whose U is not positive definite while ellipsoids are shown.
void showEllipsoidStatus(const ProgramState& ps, Ui& ui) {
    constexpr int kNpdColour = 12;
    showMessage(ui, 1, kNpdColour, ps.showEllipsoids ? npdText(ps) : "");
}

}  // namespace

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
    if (!ps.structureLoaded) return;
    // A key held down must not queue up redraws.
    flushKeyboard(ui);
    ps.pendingAxis = 0;
    drawStructure(ps, ui, 0);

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
            if (ps.scale < kMaxScale) ps.scale += kScaleStep;
            break;
        case '-':
            // Stops above 3, so from the even values the lowest reached is 2.
            if (ps.scale > 3) ps.scale -= kScaleStep;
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
    drawStructure(ps, ui, ps.drawColour);
    if (key == 'E') showEllipsoidStatus(ps, ui);

    // A sub-menu's buttons occupy slot 12 while it is open; only the main menu's is renamed.
    if (key == 'S' && ps.mainMenuShown) {
        defineButton(ui, kStereoButton, ps.stereo ? kMonoCaption : kStereoCaption, 760, 630, 998,
                     660, 3, 0);
        drawButton(ui, kStereoButton);
    }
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
