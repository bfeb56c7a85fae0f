// The window backend on SDL2: window, scaled picture, pointer, keys and the tone.
#include "platform/backend_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <dlfcn.h>
#include <link.h>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstring>

static_assert(sizeof(Rgb) == 3, "pictures go to SDL as packed RGB24");

struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    SDL_AudioDeviceID audio = 0;
    int audioRate = 0;
};

namespace {

// Polls that find the clock still in the same millisecond before we assume the caller is
// spinning on an empty input and give the time away.
constexpr unsigned kSpinPolls = 2000;
constexpr int kToneAmplitude = 3000;
constexpr int kIdleWaitMs = 4;

// Keypad keys give their character whatever Num Lock says.
int keypadChar(int scancode) {
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return '1' + (scancode - SDL_SCANCODE_KP_1);
    switch (scancode) {
        case SDL_SCANCODE_KP_0:
            return '0';
        case SDL_SCANCODE_KP_PERIOD:
            return '.';
        case SDL_SCANCODE_KP_PLUS:
            return '+';
        case SDL_SCANCODE_KP_MINUS:
            return '-';
        case SDL_SCANCODE_KP_MULTIPLY:
            return '*';
        case SDL_SCANCODE_KP_DIVIDE:
            return '/';
        default:
            return -1;
    }
}

void handleText(SdlBackend& sb, Device& dev, const char* text) {
    std::string_view utf8(text);
    // Decode one character at a time so that one unknown character drops only itself.
    size_t i = 0;
    while (i < utf8.size()) {
        size_t len = 1;
        const auto b = static_cast<uint8_t>(utf8[i]);
        if ((b & 0xE0) == 0xC0)
            len = 2;
        else if ((b & 0xF0) == 0xE0)
            len = 3;
        else if ((b & 0xF8) == 0xF0)
            len = 4;
        std::string one;
        size_t badAt = 0;
        if (cp437FromUtf8(utf8.substr(i, len), one, badAt) && one.size() == 1) {
            const auto c = static_cast<uint8_t>(one[0]);
            if (static_cast<int>(c) == sb.skipText)
                sb.skipText = -1;
            else if (c >= 32 && c != 127)
                feedKey(dev, c);
        }
        i += len;
    }
}

// Video and sound drivers that SDL loads keep memory in their own statics. Unloading them
// at shutdown gains nothing and makes the leak checker report that memory as lost.
void pinLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            if (info->dlpi_name && info->dlpi_name[0])
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

PictureRect currentRect(SDL_Window* window, int displayW, int displayH) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return fitPicture(w, h, displayW, displayH);
}

// The smallest whole c with c * size >= v * pixels, for v >= 0.
int ceilDiv(int64_t v, int64_t size) {
    return static_cast<int>((v + size - 1) / size);
}

}  // namespace

void displaySize(Adapter adapter, int fbW, int fbH, int& w, int& h) {
    w = fbW;
    h = adapter == Adapter::Vga ? fbH : fbW * 3 / 4;
}

PictureRect fitPicture(int outputW, int outputH, int displayW, int displayH) {
    PictureRect r;
    if (outputW <= 0 || outputH <= 0 || displayW <= 0 || displayH <= 0) return r;
    const int whole = std::min(outputW / displayW, outputH / displayH);
    if (whole >= 1) {
        r.w = displayW * whole;
        r.h = displayH * whole;
    } else {
        const double s = std::min(static_cast<double>(outputW) / displayW,
                                  static_cast<double>(outputH) / displayH);
        r.w = std::max(1, static_cast<int>(std::lround(displayW * s)));
        r.h = std::max(1, static_cast<int>(std::lround(displayH * s)));
    }
    r.x = (outputW - r.w) / 2;
    r.y = (outputH - r.h) / 2;
    return r;
}

void windowToDevice(const PictureRect& rect, int fbW, int fbH, int wx, int wy, int& px, int& py) {
    if (rect.w <= 0 || rect.h <= 0) {
        px = py = 0;
        return;
    }
    const auto map = [](int v, int origin, int size, int pixels) {
        const int64_t scaled = (static_cast<int64_t>(v) - origin) * pixels;
        const int64_t p = scaled >= 0 ? scaled / size : -((-scaled + size - 1) / size);
        return static_cast<int>(std::clamp<int64_t>(p, 0, pixels - 1));
    };
    px = map(wx, rect.x, rect.w, fbW);
    py = map(wy, rect.y, rect.h, fbH);
}

PictureRect deviceRangeInWindow(const PictureRect& rect, int fbW, int fbH, int minX, int maxX,
                                int minY, int maxY) {
    PictureRect r;
    if (rect.w <= 0 || rect.h <= 0 || fbW <= 0 || fbH <= 0) return r;
    // window position v maps to floor((v - origin) * pixels / size)
    const auto first = [](int p, int size, int pixels) {
        return ceilDiv(static_cast<int64_t>(std::max(p, 0)) * size, pixels);
    };
    const int x0 = first(minX, rect.w, fbW), x1 = first(maxX + 1, rect.w, fbW);
    const int y0 = first(minY, rect.h, fbH), y1 = first(maxY + 1, rect.h, fbH);
    r.x = rect.x + x0;
    r.y = rect.y + y0;
    r.w = std::max(1, x1 - x0);
    r.h = std::max(1, y1 - y0);
    return r;
}

void deviceToWindow(const PictureRect& rect, int fbW, int fbH, int px, int py, int& wx, int& wy) {
    wx = rect.x + static_cast<int>((2 * static_cast<int64_t>(px) + 1) * rect.w / (2 * fbW));
    wy = rect.y + static_cast<int>((2 * static_cast<int64_t>(py) + 1) * rect.h / (2 * fbH));
}

int windowScale(int screenW, int screenH, int displayW, int displayH) {
    int scale = 1;
    while ((scale + 1) * displayW * 5 <= screenW * 4 && (scale + 1) * displayH * 5 <= screenH * 4)
        ++scale;
    return scale;
}

bool keyFromSdl(int scancode, unsigned modifiers, KeyStroke& key) {
    struct Mapped {
        int scancode;
        KeyStroke key;
    };
    static constexpr Mapped kKeys[] = {
        {SDL_SCANCODE_UP, {kScanUp, true}},
        {SDL_SCANCODE_DOWN, {kScanDown, true}},
        {SDL_SCANCODE_LEFT, {kScanLeft, true}},
        {SDL_SCANCODE_RIGHT, {kScanRight, true}},
        {SDL_SCANCODE_PAGEUP, {kScanPgUp, true}},
        {SDL_SCANCODE_PAGEDOWN, {kScanPgDn, true}},
        {SDL_SCANCODE_HOME, {kScanHome, true}},
        {SDL_SCANCODE_END, {kScanEnd, true}},
        {SDL_SCANCODE_INSERT, {kScanIns, true}},
        {SDL_SCANCODE_DELETE, {kScanDel, true}},
        {SDL_SCANCODE_F11, {kScanF11, true}},
        {SDL_SCANCODE_F12, {kScanF12, true}},
        {SDL_SCANCODE_RETURN, {kKeyEnter, false}},
        {SDL_SCANCODE_RETURN2, {kKeyEnter, false}},
        {SDL_SCANCODE_KP_ENTER, {kKeyEnter, false}},
        {SDL_SCANCODE_ESCAPE, {kEscape, false}},
        {SDL_SCANCODE_BACKSPACE, {kKeyBackspace, false}},
    };
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
        key = {static_cast<uint8_t>(kScanF1 + (scancode - SDL_SCANCODE_F1)), true};
        return true;
    }
    if (scancode == SDL_SCANCODE_TAB) {
        key = (modifiers & KMOD_SHIFT) ? KeyStroke{kScanShiftTab, true} : KeyStroke{kKeyTab};
        return true;
    }
    for (const Mapped& m : kKeys) {
        if (m.scancode == scancode) {
            key = m.key;
            return true;
        }
    }
    if (const int c = keypadChar(scancode); c >= 0) {
        key = {static_cast<uint8_t>(c), false};
        return true;
    }
    // Control letters give no text; a PC delivered them as codes 1..26.
    if ((modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT) && scancode >= SDL_SCANCODE_A &&
        scancode <= SDL_SCANCODE_Z) {
        key = {static_cast<uint8_t>(1 + (scancode - SDL_SCANCODE_A)), false};
        return true;
    }
    return false;
}

SdlBackend::SdlBackend() = default;

SdlBackend::~SdlBackend() {
    pinLoadedLibraries();
    if (window) {
        if (window->audio) SDL_CloseAudioDevice(window->audio);
        if (window->texture) SDL_DestroyTexture(window->texture);
        if (window->renderer) SDL_DestroyRenderer(window->renderer);
        if (window->window) SDL_DestroyWindow(window->window);
    }
    SDL_Quit();
}

std::unique_ptr<SdlBackend> openSdlBackend(const Framebuffer& fb, std::string& error) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER")) {
        error = "cannot open a window: no display (DISPLAY is not set)";
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The software renderer's picture goes to the window as it is. Without this SDL shows it
    // through a GL renderer of its own, and on a server without a GPU (Xvfb, remote X) loading
    // and starting that GL took longer than reading a 100 000-atom file.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        pinLoadedLibraries();
        SDL_Quit();
        return nullptr;
    }
    // Without a display SDL falls back to drivers that show nothing; a window nobody can see
    // would wait for input forever. They stay available when asked for by name (tests).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver &&
        (std::string(driver) == "offscreen" || std::string(driver) == "dummy" ||
         std::string(driver) == "evdev") &&
        !(asked && std::string(asked) == driver)) {
        error = "cannot open a window: no display";
        pinLoadedLibraries();
        SDL_Quit();
        return nullptr;
    }
    auto sb = std::make_unique<SdlBackend>();
    sb->window = std::make_unique<SdlWindow>();
    SdlWindow& w = *sb->window;
    sb->fbWidth = fb.width;
    sb->fbHeight = fb.height;
    displaySize(fb.adapter, fb.width, fb.height, sb->displayW, sb->displayH);

    // The largest whole scale within 80 % of the screen; the picture stays pixel-exact.
    int scale = 1;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0)
        scale = windowScale(bounds.w, bounds.h, sb->displayW, sb->displayH);
    w.window = SDL_CreateWindow("resview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                sb->displayW * scale, sb->displayH * scale,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (w.window) w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (!w.window || !w.renderer) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;  // the destructor releases what was made
    }
    SDL_SetWindowMinimumSize(w.window, 160, 120);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);

    // No sound device is no reason not to run: tones are then silent.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = 22050;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        w.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (w.audio) {
            w.audioRate = have.freq;
            SDL_PauseAudioDevice(w.audio, 0);
        }
    }
    sb->lastPumpMs = SDL_GetTicks64() - 1;
    return sb;
}

namespace {

PictureRect windowRect(const SdlBackend& sb) {
    return currentRect(sb.window->window, sb.displayW, sb.displayH);
}

void feedWindowPosition(SdlBackend& sb, Device& dev, int wx, int wy) {
    int px = 0, py = 0;
    windowToDevice(windowRect(sb), sb.fbWidth, sb.fbHeight, wx, wy, px, py);
    feedMouseMove(dev, px, py);
}

void releasePointer(SdlBackend& sb) {
    if (sb.confined) SDL_SetWindowMouseRect(sb.window->window, nullptr);
    sb.confined = false;
}

// The real pointer stays where the program holds the drawn one: inside its range, and moved
// with it when the program moves it (a reset, a narrower range). SDL holds it in the window's
// mouse rectangle; a warp brings it back where that does not reach (warps, other servers).
void holdPointer(SdlBackend& sb, Device& dev) {
    const bool focused = (SDL_GetWindowFlags(sb.window->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    if (focused != sb.focused) {
        sb.focused = focused;
        sb.fedX = sb.fedY = -1;  // on focus, bring the real pointer to the drawn one
        if (!focused) {
            // Let go of everything held: another window has the keyboard and the mouse.
            feedMouseButtons(dev, 0);
            feedMiddleButton(dev, false);
            feedShift(dev, false);
            sb.dragging = false;
            releasePointer(sb);
        }
    }
    if (!sb.focused || sb.dragging) return;
    const MouseDriver& m = dev.mouse;
    const PictureRect rect = windowRect(sb);
    if (m.x != sb.fedX || m.y != sb.fedY || sb.strayed) {
        sb.strayed = false;
        // SDL does not warp a pointer it holds: let go for the warp.
        releasePointer(sb);
        int wx = 0, wy = 0;
        deviceToWindow(rect, sb.fbWidth, sb.fbHeight, m.x, m.y, wx, wy);
        SDL_WarpMouseInWindow(sb.window->window, wx, wy);
        sb.fedX = m.x;
        sb.fedY = m.y;
    }
    const PictureRect hold =
        deviceRangeInWindow(rect, sb.fbWidth, sb.fbHeight, m.minX, m.maxX, m.minY, m.maxY);
    if (!sb.confined || hold.x != sb.confineRect.x || hold.y != sb.confineRect.y ||
        hold.w != sb.confineRect.w || hold.h != sb.confineRect.h) {
        const SDL_Rect r{hold.x, hold.y, hold.w, hold.h};
        SDL_SetWindowMouseRect(sb.window->window, &r);
        sb.confined = true;
        sb.confineRect = hold;
    }
}

void handleWindowEvent(SdlBackend& sb, Device& dev, const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE:
            requestQuit(dev);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            feedMouseButtons(dev, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
            sb.confined = false;  // the rectangle moved with the picture
            dev.forcePresent = true;
            break;
        default:
            break;
    }
}

// SDL reports positions already inside its mouse rectangle, and the server's barriers hold
// the pointer there, but a warp by another program passes them. A position on the
// rectangle's edge may be such a clamped one: ask the server where the pointer really is.
bool strayedFromHold(const SdlBackend& sb, int x, int y) {
    const PictureRect& r = sb.confineRect;
    if (!sb.confined || sb.dragging) return false;
    if (x != r.x && x != r.x + r.w - 1 && y != r.y && y != r.y + r.h - 1) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sb.window->window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY,
                       &wx, &wy, &mask))
        return false;
    return wx < r.x || wx >= r.x + r.w || wy < r.y || wy >= r.y + r.h;
#else
    return false;
#endif
}

void handleMotion(SdlBackend& sb, Device& dev, const SDL_MouseMotionEvent& e) {
    if (sb.dragging) {
        feedDrag(dev, e.x - sb.dragX, e.y - sb.dragY);
        sb.dragX = e.x;
        sb.dragY = e.y;
    }
    int px = 0, py = 0;
    windowToDevice(windowRect(sb), sb.fbWidth, sb.fbHeight, e.x, e.y, px, py);
    feedMouseMove(dev, px, py);
    // Outside the held range the drawn pointer stops at the edge and the real one is
    // brought back to it.
    if (!sb.dragging) {
        sb.fedX = px;
        sb.fedY = py;
        if (strayedFromHold(sb, e.x, e.y)) sb.strayed = true;
    }
}

// The middle button drags: the real pointer is let go meanwhile, so the hand can move as far
// as it likes, and comes back to the drawn pointer at the end.
void handleMiddle(SdlBackend& sb, Device& dev, const SDL_MouseButtonEvent& e) {
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    feedMiddleButton(dev, down);
    sb.dragging = down;
    sb.dragX = e.x;
    sb.dragY = e.y;
    const PictureRect rect = windowRect(sb);
    PointerGestures& g = dev.gestures;
    g.devicePerWindowX = rect.w > 0 ? static_cast<double>(sb.fbWidth) / rect.w : 1;
    g.devicePerWindowY = rect.h > 0 ? static_cast<double>(sb.fbHeight) / rect.h : 1;
    if (down) {
        releasePointer(sb);
    } else {
        sb.fedX = sb.fedY = -1;
    }
}

// False when the rest of the queue must wait for the next poll.
bool handleButton(SdlBackend& sb, Device& dev, const SDL_MouseButtonEvent& e) {
    if (e.button == SDL_BUTTON_MIDDLE) {
        handleMiddle(sb, dev, e);
        return true;
    }
    int bit = 0;
    if (e.button == SDL_BUTTON_LEFT)
        bit = 1;
    else if (e.button == SDL_BUTTON_RIGHT)
        bit = 2;
    if (!bit) return true;
    feedWindowPosition(sb, dev, e.x, e.y);
    const int buttons =
        e.type == SDL_MOUSEBUTTONDOWN ? (dev.mouse.buttons | bit) : (dev.mouse.buttons & ~bit);
    feedMouseButtons(dev, buttons);
    // The rest waits for the next poll, so that a press and its release arriving together
    // are both seen by the program's polling loop.
    return false;
}

void handleKey(SdlBackend& sb, Device& dev, const SDL_KeyboardEvent& e) {
    feedShift(dev, (SDL_GetModState() & KMOD_SHIFT) != 0);
    if (e.type != SDL_KEYDOWN) return;
    sb.skipText = -1;
    if (e.keysym.scancode == SDL_SCANCODE_F11) {
        if (!e.repeat) sb.toggleFullScreen(dev);
        return;
    }
    KeyStroke key;
    if (keyFromSdl(e.keysym.scancode, e.keysym.mod, key)) {
        feedKeyStroke(dev, key);
        if (keypadChar(e.keysym.scancode) >= 0) sb.skipText = key.code;
    }
}

// False when the rest of the queue must wait for the next poll.
bool handleEvent(SdlBackend& sb, Device& dev, SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            requestQuit(dev);
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(sb, dev, e.window);
            break;
        case SDL_MOUSEMOTION:
            handleMotion(sb, dev, e.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return handleButton(sb, dev, e.button);
        case SDL_MOUSEWHEEL: {
            const int notches =
                e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (notches != 0) feedWheel(dev, notches);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handleKey(sb, dev, e.key);
            break;
        case SDL_TEXTINPUT:
            handleText(sb, dev, e.text.text);
            break;
        case SDL_DROPFILE:
            if (e.drop.file) {
                feedDrop(dev, e.drop.file);
                SDL_free(e.drop.file);
            }
            break;
        default:
            break;
    }
    return true;
}

}  // namespace

void SdlBackend::pollEvents(Device& dev) {
    const uint64_t now = SDL_GetTicks64();
    if (now == lastPumpMs) {
        if (++spinPolls >= kSpinPolls) {
            SDL_Delay(1);
            spinPolls = 0;
        }
        return;
    }
    lastPumpMs = now;
    spinPolls = 0;

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type != SDL_WINDOWEVENT) fedInput = true;
        if (!handleEvent(*this, dev, e)) break;
    }
    holdPointer(*this, dev);
}

namespace {

// Whether an X11 window manager runs (it names itself on the root window); the desktop's
// full-screen state is only a request to it. Other systems always have one.
bool windowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          AnyPropertyType, &type, &format, &items, &after, &data);
    if (data) XFree(data);
    return status == Success && items > 0;
#else
    (void)window;
    return true;
#endif
}

}  // namespace

void SdlBackend::toggleFullScreen(Device& dev) {
    if (!window || !window->window) return;
    SDL_Window* w = window->window;
    SDL_DisplayMode desktop;
    if (handMadeFullScreen) {
        SDL_SetWindowSize(w, windowedW, windowedH);
        SDL_SetWindowPosition(w, windowedX, windowedY);
        SDL_SetWindowBordered(w, SDL_TRUE);
        handMadeFullScreen = fullScreen = false;
    } else if (!fullScreen && !windowManagerRuns(w) &&
               SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(w), &desktop) == 0) {
        // Nobody would grant the request, and SDL would draw for a size the window never
        // gets: the window itself covers the screen instead.
        SDL_GetWindowPosition(w, &windowedX, &windowedY);
        SDL_GetWindowSize(w, &windowedW, &windowedH);
        SDL_SetWindowBordered(w, SDL_FALSE);
        SDL_SetWindowPosition(w, 0, 0);
        SDL_SetWindowSize(w, desktop.w, desktop.h);
        handMadeFullScreen = fullScreen = true;
    } else {
        const Uint32 flags = fullScreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (SDL_SetWindowFullscreen(w, flags) == 0) fullScreen = !fullScreen;
    }
    confined = false;
    fedX = fedY = -1;
    dev.forcePresent = true;
}

void SdlBackend::idle(Device&) {
    // Input the poll just gave is the program's to take first: sleeping now would hold up
    // the answer to a key by a whole wait.
    if (fedInput) {
        fedInput = false;
        return;
    }
    // Sleeps until input arrives; the timeout keeps the program's timed waits (tones, clicks)
    // close to their length. What woke it is taken at the next poll, whatever the clock says.
    if (SDL_WaitEventTimeout(nullptr, kIdleWaitMs)) lastPumpMs = SDL_GetTicks64() - 1;
}

uint64_t SdlBackend::nowMs() {
    return SDL_GetTicks64();
}

void SdlBackend::tone(int hertz, int ms) {
    if (!window || !window->audio || hertz <= 0 || ms <= 0) return;
    const int rate = window->audioRate;
    const int count = static_cast<int>(static_cast<int64_t>(rate) * ms / 1000);
    std::vector<int16_t> samples(static_cast<size_t>(count));
    const double half = rate / (2.0 * hertz);
    for (int i = 0; i < count; ++i) {
        const bool high = static_cast<int64_t>(i / half) % 2 == 0;
        samples[static_cast<size_t>(i)] = high ? kToneAmplitude : -kToneAmplitude;
    }
    SDL_QueueAudio(window->audio, samples.data(),
                   static_cast<Uint32>(samples.size() * sizeof(int16_t)));
}

void SdlBackend::present(const Picture& picture) {
    if (!window || picture.width <= 0 || picture.height <= 0) return;
    SdlWindow& w = *window;
    const bool fresh = !w.texture || w.textureW != picture.width || w.textureH != picture.height;
    if (fresh) {
        if (w.texture) SDL_DestroyTexture(w.texture);
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB24,
                                      SDL_TEXTUREACCESS_STREAMING, picture.width, picture.height);
        w.textureW = picture.width;
        w.textureH = picture.height;
        if (!w.texture) return;
    }
    if (picture.width != fbWidth || picture.height != fbHeight) {
        // The program switched adapters: the mouse mapping follows the new screen.
        fbWidth = picture.width;
        fbHeight = picture.height;
    }
    displaySize(picture.adapter, picture.width, picture.height, displayW, displayH);
    // Only what changed goes to the texture; a new texture takes everything.
    PixelRect c = fresh ? PixelRect{0, 0, picture.width - 1, picture.height - 1} : picture.changed;
    c = {std::max(c.x0, 0), std::max(c.y0, 0), std::min(c.x1, picture.width - 1),
         std::min(c.y1, picture.height - 1)};
    if (!c.empty()) {
        const SDL_Rect area{c.x0, c.y0, c.x1 - c.x0 + 1, c.y1 - c.y0 + 1};
        const Rgb* first = picture.pixels.data() + static_cast<size_t>(c.y0) * picture.width + c.x0;
        SDL_UpdateTexture(w.texture, &area, first, picture.width * 3);
    }
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(w.renderer, &outW, &outH);
    const PictureRect r = fitPicture(outW, outH, displayW, displayH);
    const SDL_Rect dest{r.x, r.y, r.w, r.h};
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &dest);
    SDL_RenderPresent(w.renderer);
}

void SdlBackend::setTitle(const std::string& title) {
    if (window && window->window) SDL_SetWindowTitle(window->window, title.c_str());
}

void SdlBackend::windowSize(int& w, int& h) const {
    w = h = 0;
    if (window && window->window) SDL_GetWindowSize(window->window, &w, &h);
}
