// Key event to presented picture in the real window: a view key pushed into SDL's queue, taken
// by the device, handled as the menus handle it (erase, turn, redraw) and presented through
// the SDL backend, on a made-up structure of 100 000 atoms. Needs an X server (run.sh starts
// Xvfb); prints the median and the worst of each case, timed to the end of the present.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../large_structure_text.h"
#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "model/connectivity.h"
#include "platform/backend_sdl.h"
#include "platform/heap_policy.h"
#include "render/structure_drawing.h"
#include "render/view_fit.h"
#include "render/view_keys.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A letter arrives as text, the other keys as key events.
void pushKey(SDL_Scancode scancode) {
    SDL_Event e{};
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = static_cast<char>('E' + (scancode - SDL_SCANCODE_E));
    } else {
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = scancode;
    }
    SDL_PushEvent(&e);
}

// The SDL backend, noting when each present has reached the server (the present ends with
// the picture sent and synced; what the program does after it no longer delays the picture).
struct TimedBackend : Backend {
    SdlBackend& sdl;
    Clock::time_point presentedAt{};
    uint64_t presents = 0;
    explicit TimedBackend(SdlBackend& s) : sdl(s) {}
    void pollEvents(Device& dev) override { sdl.pollEvents(dev); }
    void idle(Device& dev) override { sdl.idle(dev); }
    uint64_t nowMs() override { return sdl.nowMs(); }
    void tone(int hertz, int ms) override { sdl.tone(hertz, ms); }
    bool showsPictures() const override { return true; }
    void present(const Picture& picture) override {
        sdl.present(picture);
        presentedAt = Clock::now();
        ++presents;
    }
};

struct KeyTimes {
    double total = 0;   // key event to presented picture
    double redraw = 0;  // of which erase, turn and redraw
};

// One key as a waiting menu takes it: the wait ends on the key, the view key is handled, and
// the next wait presents the picture.
KeyTimes oneKey(ProgramState& ps, Ui& ui, TimedBackend& backend, SDL_Scancode scancode) {
    const Clock::time_point t0 = Clock::now();
    pushKey(scancode);
    while (!keyWaiting(ui)) idle(*ui.dev);
    const uint8_t key = readKeyCode(ui);
    const Clock::time_point t1 = Clock::now();
    handleViewKey(shownStructure(ps), ui, key);
    KeyTimes t;
    t.redraw = msSince(t1);
    const uint64_t presented = backend.presents;
    while (backend.presents == presented) idle(*ui.dev);
    t.total = std::chrono::duration<double, std::milli>(backend.presentedAt - t0).count();
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Case {
    const char* name;
    bool stereo, labels, fitted;
    bool ellipsoids = false;
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;  // the cursor keys in turn when unknown
};

}  // namespace

int main(int argc, char** argv) {
    giveLargeBlocksBack();  // as the program does
    const int atoms = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 30;
    const std::string only = argc > 3 ? argv[3] : "";  // run only the cases whose name has this
    auto ps = openedLargeStructure(atoms);

    auto ui = std::make_unique<Ui>(device());
    registerLinkedGraphics(*ui);
    std::string error;
    if (!openGraphics(*ui, Adapter::Vga, error)) {
        std::fprintf(stderr, "graphics: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<SdlBackend> sdl = openSdlBackend(ui->gfx.fb, error);
    if (!sdl) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    attachScreen(*ui->dev, &ui->gfx.fb);
    TimedBackend timed(*sdl);
    attachBackend(*ui->dev, &timed);
    resetMouse(*ui);
    int w = 0, h = 0;
    sdl->windowSize(w, h);
    std::printf("%d atoms, window %d x %d, %d keys per case\n", ps->atomCount, w, h, repeats);
    std::printf("%-46s %10s %10s %12s %12s\n", "case", "median ms", "worst ms", "redraw ms",
                "rest ms");

    const Case cases[] = {
        {"mono, opened view", false, false, false},
        {"stereo, opened view", true, false, false},
        {"mono, labels, opened view", false, true, false},
        {"stereo, labels, opened view", true, true, false},
        {"mono, whole structure in view", false, false, true},
        {"stereo, whole structure in view", true, false, true},
        {"mono, labels, whole in view", false, true, true},
        {"stereo, labels, whole in view", true, true, true},
        {"mono, ellipsoids, opened view", false, false, false, true},
        {"stereo, ellipsoids, opened view", true, false, false, true},
        {"mono, ellipsoids, whole in view", false, false, true, true},
        {"stereo, ellipsoids, whole in view", true, false, true, true},
        {"mono, ellipsoids, E off and on, opened view", false, false, false, true, SDL_SCANCODE_E},
        {"mono, ellipsoids, E off and on, whole in view", false, false, true, true, SDL_SCANCODE_E},
    };
    for (const Case& c : cases) {
        if (std::string(c.name).find(only) == std::string::npos) continue;
        ps->stereo = c.stereo;
        ps->showLabels = c.labels;
        ps->showEllipsoids = c.ellipsoids;
        ps->scale = 28;
        ps->offsetX = ps->offsetY = 0;
        if (c.fitted) fitViewToAtoms(*ps, *ps);
        clearStructureArea(*ui);
        drawStructure(*ps, *ui, ps->drawColour);
        for (int i = 0; i < 5; ++i) idle(*ui->dev);
        std::vector<double> totals, redraws, rests;
        for (int i = 0; i < repeats; ++i) {
            const SDL_Scancode key = c.key != SDL_SCANCODE_UNKNOWN ? c.key
                                     : i % 2                       ? SDL_SCANCODE_RIGHT
                                                                   : SDL_SCANCODE_UP;
            // E turning ellipsoids on finds nothing kept, as after opening a file
            if (key == SDL_SCANCODE_E && !ps->showEllipsoids) ps->picture.ellipsoids.held.reset();
            const KeyTimes t = oneKey(*ps, *ui, timed, key);
            totals.push_back(t.total);
            redraws.push_back(t.redraw);
            rests.push_back(t.total - t.redraw);
        }
        // the rest: taking the event and presenting the picture through SDL
        std::printf("%-46s %10.1f %10.1f %12.1f %12.1f\n", c.name, median(totals),
                    *std::max_element(totals.begin(), totals.end()), median(redraws),
                    median(rests));
    }
    // idle: a second of waiting with nothing drawn
    const std::clock_t cpu0 = std::clock();
    const Clock::time_point t0 = Clock::now();
    while (msSince(t0) < 1000) idle(*ui->dev);
    const double cpu = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    std::printf("idle: %.1f ms of CPU in 1000 ms waiting (%.1f %% of a core)\n", cpu, cpu / 10);
    attachBackend(*ui->dev, nullptr);
    return 0;
}
