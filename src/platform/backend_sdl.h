// The window backend: an SDL2 window that shows the framebuffer with our pointer, and feeds
// mouse, keys and window close to the device. Only this backend's source includes SDL.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/device.h"

struct SdlWindow;  // the SDL objects, kept out of this header

// Where the picture lands in a window or output of the given size.
struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The picture's shape on a monitor: VGA as it is, EGA and mono stretched to 4:3.
void displaySize(Adapter adapter, int fbW, int fbH, int& w, int& h);
// Largest whole multiple of the display size that fits, centred; smaller windows get a
// fractional scale. Aspect kept either way.
PictureRect fitPicture(int outputW, int outputH, int displayW, int displayH);
// A window position to the device pixel under it (clamped to the screen).
void windowToDevice(const PictureRect& rect, int fbW, int fbH, int wx, int wy, int& px, int& py);

// The window rectangle (x, y, w, h in window coordinates) whose positions map to the device
// pixels minX..maxX, minY..maxY: where the real pointer is held.
PictureRect deviceRangeInWindow(const PictureRect& rect, int fbW, int fbH, int minX, int maxX,
                                int minY, int maxY);
// The window position at the middle of a device pixel (maps back to that pixel).
void deviceToWindow(const PictureRect& rect, int fbW, int fbH, int px, int py, int& wx, int& wy);
// The window's size: the largest whole multiple of the display size within 80 % of the
// screen, at least one.
int windowScale(int screenW, int screenH, int displayW, int displayH);

// Keys as SDL reports them (scancode and modifier bits) to key strokes; keys that give text
// come through text input instead and map to nothing here.
bool keyFromSdl(int scancode, unsigned modifiers, KeyStroke& key);

struct SdlBackend : Backend {
    std::unique_ptr<SdlWindow> window;
    int fbWidth = 640, fbHeight = 480;
    int displayW = 640, displayH = 480;
    uint64_t lastPumpMs = 0;
    unsigned spinPolls = 0;
    int skipText = -1;      // the text a keypad key would also send, swallowed once
    bool fedInput = false;  // the last poll gave the device input: no sleeping before it runs
    // The real pointer: where it is held (none while the window has no focus or during a
    // middle drag), the device pixel last fed, the window position a drag last reached.
    bool focused = false;
    bool confined = false;
    PictureRect confineRect;
    int fedX = -1, fedY = -1;
    bool strayed = false;  // the real pointer left the held rectangle
    bool dragging = false;
    int dragX = 0, dragY = 0;
    bool fullScreen = false;
    // Full screen made by hand where no window manager would honour the request: the
    // window's place and size to go back to.
    bool handMadeFullScreen = false;
    int windowedX = 0, windowedY = 0, windowedW = 0, windowedH = 0;

    SdlBackend();
    ~SdlBackend() override;
    void pollEvents(Device& dev) override;
    void idle(Device& dev) override;
    uint64_t nowMs() override;
    void tone(int hertz, int ms) override;
    bool showsPictures() const override { return true; }
    void present(const Picture& picture) override;

    void setTitle(const std::string& title) override;
    // The window's size in window coordinates.
    void windowSize(int& w, int& h) const;
    // Full screen (the picture at a whole scale on black) or back to the window.
    void toggleFullScreen(Device& dev);
};

// Opens the window for the given screen. Without a display: nullptr and error says why.
std::unique_ptr<SdlBackend> openSdlBackend(const Framebuffer& fb, std::string& error);
