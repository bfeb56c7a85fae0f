// The window backend on SDL2: window, scaled picture, pointer, keys and the tone.
#include "platform/backend_sdl.h"

#include <SDL.h>

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>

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
        {SDL_SCANCODE_ESCAPE, {kKeyEsc, false}},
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
    if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy" ||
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

    // The largest whole scale that leaves room for the desktop's panels.
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        while ((scale + 1) * sb->displayW <= usable.w * 9 / 10 &&
               (scale + 1) * sb->displayH <= usable.h * 9 / 10)
            ++scale;
    }
    w.window = SDL_CreateWindow("resview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                sb->displayW * scale, sb->displayH * scale, SDL_WINDOW_RESIZABLE);
    if (w.window) w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (!w.window || !w.renderer) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;  // the destructor releases what was made
    }
    SDL_SetWindowMinimumSize(w.window, 160, 120);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();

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
        switch (e.type) {
            case SDL_QUIT:
                requestQuit(dev);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        requestQuit(dev);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        feedMouseButtons(dev, 0);
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_RESTORED:
                        dev.forcePresent = true;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEMOTION: {
                int px = 0, py = 0;
                windowToDevice(currentRect(window->window, displayW, displayH), fbWidth, fbHeight,
                               e.motion.x, e.motion.y, px, py);
                feedMouseMove(dev, px, py);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int bit = 0;
                if (e.button.button == SDL_BUTTON_LEFT)
                    bit = 1;
                else if (e.button.button == SDL_BUTTON_RIGHT)
                    bit = 2;
                if (!bit) break;
                int px = 0, py = 0;
                windowToDevice(currentRect(window->window, displayW, displayH), fbWidth, fbHeight,
                               e.button.x, e.button.y, px, py);
                feedMouseMove(dev, px, py);
                const int buttons = e.type == SDL_MOUSEBUTTONDOWN ? (dev.mouse.buttons | bit)
                                                                  : (dev.mouse.buttons & ~bit);
                feedMouseButtons(dev, buttons);
                // The rest waits for the next poll, so that a press and its release
                // arriving together are both seen by the program's polling loop.
                return;
            }
            case SDL_KEYDOWN: {
                skipText = -1;
                KeyStroke key;
                if (keyFromSdl(e.key.keysym.scancode, e.key.keysym.mod, key)) {
                    feedKeyStroke(dev, key);
                    if (keypadChar(e.key.keysym.scancode) >= 0) skipText = key.code;
                }
                break;
            }
            case SDL_TEXTINPUT:
                handleText(*this, dev, e.text.text);
                break;
            default:
                break;
        }
    }
}

void SdlBackend::idle(Device&) {
    SDL_Delay(1);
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
    if (!w.texture || w.textureW != picture.width || w.textureH != picture.height) {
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
    SDL_UpdateTexture(w.texture, nullptr, picture.pixels.data(), picture.width * 3);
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
